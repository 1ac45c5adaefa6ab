#pragma once

#include "Core/Common/WexbaseExport.h"

#include "Utils/LinearScale.h"

#include <string>

namespace BufferApi
{
class I_AttributeBase;
class I_Buffer;

//! A buffer as readable text for diagnostics: its attributes, then per frame its name,
//! kind, size, scales, value range, a sample of six pixels and its components. Numbers
//! are written in the C locale whatever the process locale is.
class WEXBASE_EXPORT C_BufferDump
{
public:
    //! The buffer is not owned and must outlive the calls.
    explicit C_BufferDump(const I_Buffer* buffer) : m_buffer(buffer) {}

    //! The whole dump; empty for a null buffer.
    std::string ToString();
    //! prefix + "Attribute: " + name, then a line on its kind and value.
    std::string DumpAttribute(I_AttributeBase* attribute, const std::string& prefix);
    //! axis + "-Scale: " + factor, offset, unit in brackets and description.
    std::string DumpScale(const Hn::LinearScale& scale, char axis);

private:
    const I_Buffer* m_buffer;
};
} // namespace BufferApi
