#pragma once

// Attribute sinks that store what producers of attributes (device data, stream readers)
// hand them onto a frame or a buffer, and the copying of the system attributes onto a
// buffer.

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Common/AttributesSink.h"
#include "Core/Common/WexbaseExport.h"

#include <QString>

namespace BufferApi
{
namespace Private
{
//! Writes onto the frame or buffer it is made for, through its attribute facade; the
//! target is not owned and must outlive the sink. Every call replaces an attribute of the
//! same name whatever its type, and throws RTE::VerificationFailed when nothing could be
//! stored: "Can't add/create the string attribute." or "Can't create the <type> array
//! attribute." (type "word", "int32", "float" or "double"); an attribute of that name
//! then stays as it was.
template <typename Facade, typename Target>
class WEXBASE_EXPORT C_AttributeSink : public RTE::I_AttributesSink
{
public:
    explicit C_AttributeSink(Target& target) : m_attributes(&target) {}
    explicit C_AttributeSink(Target* target) : m_attributes(target) {}
    C_AttributeSink(const C_AttributeSink&) = delete;
    C_AttributeSink& operator=(const C_AttributeSink&) = delete;
    ~C_AttributeSink() override;

    //! The name is taken as Latin-1; a buffer sink places names that end in a frame
    //! index on that frame.
    void Add(const QString& name, const QString& value) override;
    //! Counts beyond 4294967295 and null data are refused.
    void AddArray(const QString& name, unsigned long count, const unsigned short* data) override;
    void AddArray(const QString& name, unsigned long count, const int* data) override;
    void AddArray(const QString& name, unsigned long count, const float* data) override;
    void AddArray(const QString& name, unsigned long count, const double* data) override;

private:
    void AddArray(const QString& name, unsigned long count, const void* data, E_DataType type, const QString& typeName);

    Facade m_attributes;
};

extern template class C_AttributeSink<C_FrameAttributes, I_Frame>;
extern template class C_AttributeSink<C_BufferAttributes, I_Buffer>;
} // namespace Private

//! The system attributes that a host registered (SetApi::SystemAttributes).
class WEXBASE_EXPORT SystemAttributes
{
public:
    //! Sets every active system attribute as a text attribute of the buffer (Latin-1
    //! names); attributes set by an earlier call stay.
    static void ApplyToBuffer(I_Buffer& buffer);
};
} // namespace BufferApi
