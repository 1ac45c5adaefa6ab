#pragma once

// The typed scalars of a frame that the caller gives up become scalar fields without
// copying their elements: each field takes its plane's memory over. The frame keeps its
// components with emptied planes and is meant to be discarded.

#include "Core/Common/WexbaseExport.h"
#include "Core/DataObjects/ScalarField.h"

#include <memory>
#include <string>
#include <vector>

namespace BufferApi
{
class I_Frame;
}

namespace DataObjects
{
class ScalarFields;

namespace Private
{
//! A field that owns the former memory of plane `plane` of the typed scalar `name`, with a
//! plain copy of the component's scale. It no longer refers to the frame.
template <typename T>
class WEXBASE_EXPORT ScalarFieldMovedFromFrame : public ScalarField<T>
{
public:
    ScalarFieldMovedFromFrame(BufferApi::I_Frame&& frame, const std::string& name, unsigned int plane);
    ~ScalarFieldMovedFromFrame() override;
};

//! One moved field of the plane's element type. Throws RTE::VerificationFailed "No scalar
//! field of name '<name>' found." or "Invalid plane index <plane>", RTE::Exception "RGB
//! scalar field is not supported." or "Scalar field has unsupported data type"; nothing is
//! taken then.
WEXBASE_EXPORT std::unique_ptr<ScalarFieldVariant> GetScalarFields(BufferApi::I_Frame&& frame, const std::string& name,
                                                                   unsigned int plane);
//! The names (without "TS:") of the typed scalars that MoveScalarFieldFromFrame would move
//! into `fields`, after checking each as it does; touches nothing. Internal to the library.
std::vector<std::string> CheckScalarFieldsToMove(const ScalarFields& fields, const BufferApi::I_Frame& frame,
                                                 unsigned int plane);
} // namespace Private

//! Moves plane `plane` of every typed scalar of the frame into the collection (through its
//! Add of a unique pointer), in component order. Every typed scalar is checked first
//! (element type, plane index, size against the collection's, name, memory left in the
//! plane), so that a refused move takes no plane's memory.
WEXBASE_EXPORT void MoveScalarFieldFromFrame(ScalarFields& fields, BufferApi::I_Frame&& frame, unsigned int plane);
//! A new in-memory collection of the frame's size holding the moved fields of the plane.
WEXBASE_EXPORT std::unique_ptr<ScalarFields> GetScalarFields(BufferApi::I_Frame&& frame, unsigned int plane);

#define WEX_DECLARE_MOVED_FIELD(T) extern template class Private::ScalarFieldMovedFromFrame<T>;
WEX_DECLARE_MOVED_FIELD(unsigned char)
WEX_DECLARE_MOVED_FIELD(unsigned short)
WEX_DECLARE_MOVED_FIELD(unsigned int)
WEX_DECLARE_MOVED_FIELD(int)
WEX_DECLARE_MOVED_FIELD(float)
WEX_DECLARE_MOVED_FIELD(double)
#undef WEX_DECLARE_MOVED_FIELD
} // namespace DataObjects
