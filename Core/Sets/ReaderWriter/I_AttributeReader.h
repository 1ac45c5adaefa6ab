#pragma once

#include "Core/Common/Plugin.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace RTE
{
class I_AttributesSink;
}

namespace SetApi
{
//! Plug-in family "Core.Set.Recording.AttributeReader": readers of attribute streams.
class WEXBASE_EXPORT I_AttributeReader : public RTE::I_Plugin
{
public:
    ~I_AttributeReader() override;
    virtual void Open(const QString& pathPrefix) = 0;
    virtual bool IsValidVersion() const = 0;
    //! Writes every attribute stored for the image into the sink.
    virtual void ReadAttributes(unsigned int imageIndex, RTE::I_AttributesSink& sink) = 0;
    virtual void Close() = 0;
};
} // namespace SetApi
