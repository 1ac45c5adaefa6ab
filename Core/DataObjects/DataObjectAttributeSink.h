#pragma once

#include "Core/Common/AttributesSink.h"
#include "Core/Common/WexbaseExport.h"

namespace DataObjects
{
class Attributes;

//! Receives attributes from producers that do not know the data-object model (device
//! data, attribute streams) and stores each in a data-object attribute store: texts as
//! text values, arrays as lists of their element type. Names become Latin-1 byte
//! names. The store is not owned and must outlive the sink.
class WEXBASE_EXPORT DataObjectAttributeSink : public RTE::I_AttributesSink
{
public:
    explicit DataObjectAttributeSink(Attributes& target) : m_target(target) {}
    ~DataObjectAttributeSink() override;

    void Add(const QString& name, const QString& value) override;
    void AddArray(const QString& name, unsigned long count, const unsigned short* values) override;
    void AddArray(const QString& name, unsigned long count, const int* values) override;
    void AddArray(const QString& name, unsigned long count, const float* values) override;
    void AddArray(const QString& name, unsigned long count, const double* values) override;

    //! Writes every attribute of the store into the other sink, in the store's order:
    //! lists through AddArray, scalars as their text through Add; null values and empty
    //! lists are left out. RTE::PreconditionFailed for a null sink.
    void copyTo(RTE::I_AttributesSink* attributesSink) const;

private:
    Attributes& m_target;
};
} // namespace DataObjects
