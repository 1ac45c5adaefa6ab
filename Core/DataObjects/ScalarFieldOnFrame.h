#pragma once

// One typed scalar of a buffer frame (the component "TS:" + name, one plane per z-plane)
// shown in place as a scalar field: its elements are the plane's memory and its scale
// writes every change back to the component. The frame must outlive the field; deleting
// the component leaves the field without valid storage.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ScalarField.h"

#include <memory>
#include <string>

namespace BufferApi
{
class I_Frame;
}

namespace DataObjects
{
namespace Private
{
template <typename T>
class WEXBASE_EXPORT ScalarFieldOnFrame : public ScalarField<T>
{
public:
    //! The field on plane `plane` of the typed scalar `name` (given without "TS:").
    ScalarFieldOnFrame(BufferApi::I_Frame& frame, const std::string& name, unsigned int plane);
    ~ScalarFieldOnFrame() override;
};
} // namespace Private

//! A new view of the plane's element type. Throws RTE::VerificationFailed "No scalar field
//! of name '<name>' found." or "... found for given plane.", RTE::Exception "RGB scalar
//! field is not supported." or "Scalar field has unsupported data type".
WEXBASE_EXPORT std::unique_ptr<ScalarFieldVariant> GetScalarField(BufferApi::I_Frame& frame, const std::string& name,
                                                                  unsigned int plane);
//! Whether the frame has the component "TS:" + name (on every plane alike).
WEXBASE_EXPORT bool ContainsScalarField(const BufferApi::I_Frame& frame, const std::string& name);
//! Writes the field's elements into plane `plane` of the typed scalar `name` and its scale
//! into the component, which is added or re-typed to T as needed. Size and plane index are
//! checked before the frame is changed: RTE::VerificationFailed "Size of TS and plane must
//! be equal." and "No scalar field of name '<name>' found for given plane.".
template <typename T>
WEXBASE_EXPORT void CopyScalarFieldToFrameTypedScalarT(const ScalarField<T>& field, BufferApi::I_Frame& frame,
                                                       const std::string& name, unsigned int plane);
//! The same for a field of any element type.
WEXBASE_EXPORT void CopyScalarFieldToFrameTypedScalar(const ScalarFieldVariant& field, BufferApi::I_Frame& frame,
                                                      const std::string& name, unsigned int plane);

#define WEX_DECLARE_SCALAR_FIELD_ON_FRAME(T)                                                                           \
    extern template class Private::ScalarFieldOnFrame<T>;                                                              \
    extern template void CopyScalarFieldToFrameTypedScalarT<T>(const ScalarField<T>&, BufferApi::I_Frame&,             \
                                                               const std::string&, unsigned int);
WEX_DECLARE_SCALAR_FIELD_ON_FRAME(unsigned char)
WEX_DECLARE_SCALAR_FIELD_ON_FRAME(unsigned short)
WEX_DECLARE_SCALAR_FIELD_ON_FRAME(unsigned int)
WEX_DECLARE_SCALAR_FIELD_ON_FRAME(int)
WEX_DECLARE_SCALAR_FIELD_ON_FRAME(float)
WEX_DECLARE_SCALAR_FIELD_ON_FRAME(double)
#undef WEX_DECLARE_SCALAR_FIELD_ON_FRAME
} // namespace DataObjects
