/*
 * Hands named texts and arrays to the attribute facade of a frame or buffer and turns a refused
 * store into an exception. The typed AddArray overloads add the element type and its name for the
 * message, then meet in one untyped overload. The system attributes bypass the sink and use a
 * buffer facade directly.
 */
#include "Core/Buffer/BufferAttributeSink.h"

#include "Core/Common/Exception.h"
#include "Core/Common/OperatingSystem/SystemAttributes.h"

#include "Utils/StringConversion.h"

#include <climits>

namespace BufferApi
{
namespace Private
{
template <typename Facade, typename Target>
C_AttributeSink<Facade, Target>::~C_AttributeSink() = default;

template <typename Facade, typename Target>
void C_AttributeSink<Facade, Target>::Add(const QString& name, const QString& value)
{
    if (!m_attributes.SetString(Hn::toStdString(name), value))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't add/create the string attribute."));
}

template <typename Facade, typename Target>
void C_AttributeSink<Facade, Target>::AddArray(const QString& name, unsigned long count, const void* data,
                                               E_DataType type, const QString& typeName)
{
    // The new attribute is made first; the old one goes only when it is complete.
    if (count > UINT_MAX || data == nullptr ||
        !m_attributes.ReplaceArray(Hn::toStdString(name), static_cast<unsigned int>(count), type, data))
        RTE_THROW(RTE::VerificationFailed, QStringLiteral("Can't create the %1 array attribute.").arg(typeName));
}

template <typename Facade, typename Target>
void C_AttributeSink<Facade, Target>::AddArray(const QString& name, unsigned long count, const unsigned short* data)
{
    AddArray(name, count, data, DT_WORD, QStringLiteral("word"));
}

template <typename Facade, typename Target>
void C_AttributeSink<Facade, Target>::AddArray(const QString& name, unsigned long count, const int* data)
{
    AddArray(name, count, data, DT_INT32, QStringLiteral("int32"));
}

template <typename Facade, typename Target>
void C_AttributeSink<Facade, Target>::AddArray(const QString& name, unsigned long count, const float* data)
{
    AddArray(name, count, data, DT_FLOAT, QStringLiteral("float"));
}

template <typename Facade, typename Target>
void C_AttributeSink<Facade, Target>::AddArray(const QString& name, unsigned long count, const double* data)
{
    AddArray(name, count, data, DT_DOUBLE, QStringLiteral("double"));
}

// The member bodies are visible only in this file, so a further facade and target pair needs its
// own instantiation here.
template class C_AttributeSink<C_FrameAttributes, I_Frame>;
template class C_AttributeSink<C_BufferAttributes, I_Buffer>;
} // namespace Private

void SystemAttributes::ApplyToBuffer(I_Buffer& buffer)
{
    // The facade's key rules apply: a name such as "Gain0" lands on frame 0 as "Gain", not on the
    // buffer.
    C_BufferAttributes attributes(&buffer);
    for (const auto& [name, value] : SetApi::SystemAttributes::Get())
        attributes.SetString(Hn::toStdString(name), value);
}
} // namespace BufferApi
