#pragma once

// A set without storage of its own: an ordered list of (member set, buffer index) pairs
// read like one image, recording, vector or plot set. Virtual index i stands for buffer
// `index` of the member set of element i, so a virtual set can pick single buffers out of
// several sets, repeat them or reorder them. Loading through it adds the attributes of the
// virtual set ("LoadSet", "LoadSetIndex", "LoadSetType") and of the member buffer
// ("SourceSet", "SourceSetIndex"). Everything that would write refuses. The virtual set
// shares ownership of its member sets and never closes them.

#include "Core/Sets/C_SetBase.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>
#include <vector>

namespace SetApi
{
namespace Private
{
struct S_VirtualSetElement
{
    //! Never empty.
    std::shared_ptr<I_Set> set;
    unsigned int index = 0;
};
} // namespace Private

class WEXBASE_EXPORT C_VirtualSet : public C_SetBase
{
public:
    //! Takes "SET_TYPE_ID_RECORDING", "SET_TYPE_ID_IMAGE", "SET_TYPE_ID_VECTOR" or
    //! "SET_TYPE_ID_PLOT" (exact text); any other identifier throws
    //! RTE::VerificationFailed "Unsupported set type identifier!". The path is kept as
    //! given; nothing is read from or written to it.
    C_VirtualSet(const QString& typeIdentifier, const QString& path);
    ~C_VirtualSet() override;

    //! Appends (set, index); the index is not compared with the member's size. An empty
    //! pointer throws RTE::InvalidArgumentError "Pointer may not be NULL (...)", a member
    //! of another kind RTE::VerificationFailed "Wrong set type!"; the list then stays.
    void AppendSetAndIndex(std::shared_ptr<I_Set> set, unsigned int index);
    //! Whether a member of this identifier may be appended: image and recording members
    //! to an image or recording virtual set, else only the virtual set's own identifier.
    bool isValidSetType(const QString& identifier) const;
    //! From now on LoadBuffer also writes "MultiSetProcessedAsSingleSet" and its index.
    void createMultiSetAsSingleSetAttributes();
    bool isIndexValid(unsigned int index) const;

    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    //! The last component of the path.
    QString GetTitle() const override;
    bool IsOpen() const override;

    //! RTE::Exception "Virtual sets can not be stored!".
    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    //! RTE::Exception "A buffer can not be appended to a virtual set!".
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    //! The member's buffer with the provenance attributes; RTE::VerificationFailed
    //! "Invalid index!" beyond the list, "Unable to load buffer!" when the member gives none.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    using C_SetBase::load;
    using C_SetBase::loadPlane;
    //! The member's data object (or plane) with the attributes LoadBuffer adds but the
    //! multi-set pair; the same refusals.
    std::unique_ptr<DataObjects::Variant> load(unsigned int index) const override;
    std::unique_ptr<DataObjects::ImageVariant> loadPlane(unsigned int index, unsigned int frame,
                                                         unsigned int plane) const override;
    //! The member's, unchanged.
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    //! The member's with the current-set and source-set attributes.
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;

    bool isEmpty() const override;
    unsigned int getSize() const override;
    //! (size, 0, size - 1), the last wrapping to 4294967295 for an empty set.
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    //! Recording 0x1000, image 0x100, vector 0x200, plot 0x400.
    E_SetType GetSetType() const override;
    bool IsVirtualDataSet() const override;

    //! Does nothing.
    void writeSettings(E_SettingsType kind, const Storage::Settings& settings, const QString& context,
                       bool overwrite) override;
    //! RTE::Exception "It is not possible to read settings from the set.".
    std::unique_ptr<Storage::SettingsDocument> readSettings(E_SettingsType kind, const QString& context) const override;
    bool hasSettings(E_SettingsType kind, const QString& context) const override;

    //! Does nothing; the member sets stay open.
    void Close() override;

private:
    const Private::S_VirtualSetElement& element(unsigned int index) const;

    QString m_typeIdentifier;
    QString m_path;
    std::vector<Private::S_VirtualSetElement> m_elements;
    bool m_multiSetAsSingleSet = false;
};
} // namespace SetApi
