#pragma once

// A plain folder of numbered buffer files read as a set, without a ".set" parameter file.
//
// SetApi::C_FileList maps buffer indices onto the files of a folder whose names begin with a
// prefix and end in an extension: the file carrying the number n (n >= 1) holds index n - 1,
// so B00001.im7 is index 0. Indices need not be contiguous. The folder is scanned at
// construction and again on request; files written or removed in between stay unseen.
//
// SetApi::C_FileListSet is a read-only set over such a list: it loads buffers, header
// information and attributes of the listed files. Everything that would change the set or
// describe it as a stored set fails with an RTE::Exception "The method or operation is not
// implemented." (removeItemRange: "The method is not implemented."). The set is not
// registered with the set factory; its owners build it from a list.

#include "Core/Sets/C_SetBase.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <map>
#include <memory>
#include <mutex>

namespace SetApi
{
class WEXBASE_EXPORT C_FileList
{
public:
    //! Keeps the three texts unchanged (the extension without its dot) and scans the folder.
    C_FileList(const QString& folder, const QString& prefix, const QString& extension);
    virtual ~C_FileList();

    C_FileList(const C_FileList&) = delete;
    C_FileList& operator=(const C_FileList&) = delete;

    //! Rescans the folder. The prefix and the extension are parts of a case-insensitive
    //! regular expression (prefix, any characters, a dot, extension); the number is read
    //! from the character after the prefix's length. Files numbered 0 or less, or
    //! whose number does not fit, are left out; of two files with the same number the
    //! one listed later wins. A folder that does not exist gives an empty list.
    void UpdateFileList();
    //! The first listed index at or after index: true with index set to it and path to
    //! folder + "/" + file name. False when there is none; index is then the maximum plus
    //! one, or the given index plus one when that was above the maximum already.
    bool GetNext(unsigned int& index, QString& path) const;
    unsigned int GetSize() const;
    //! The smallest and the largest listed index; both 0 for an empty list.
    unsigned int GetMinimum() const;
    unsigned int GetMaximum() const;
    QString GetFolderName() const;

private:
    const QString m_folder;
    const QString m_prefix;
    const QString m_extension;
    unsigned int m_minimum = 0;
    unsigned int m_maximum = 0;
    std::map<int, QString> m_files;
    mutable std::mutex m_mutex;
};

class WEXBASE_EXPORT C_FileListSet : public C_SetBase
{
public:
    //! Takes the list over; reads nothing beyond what the list holds. The list must not be null.
    explicit C_FileListSet(std::unique_ptr<C_FileList> list);
    ~C_FileListSet() override;

    QString GetTypeIdentifier() const override;
    //! The list's folder.
    QString GetPath() const override;
    QString GetTitle() const override;
    //! Always true: the set is open from construction to destruction.
    bool IsOpen() const override;

    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    //! The buffer file listed under exactly this index. RTE::Exception "invalid index" when
    //! the list does not hold it; when the listed file cannot be read, "invalid index: "
    //! followed by the reader's message.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;
    //! Header information of the first file at or after the index. RTE::Exception "No buffer
    //! found in the set." when there is none, "The buffer file holds no frame: " and the
    //! path for a file without frames; errors of the reader pass through.
    DataObjects::BufferStructureInformation GetBufferStructureInformation(unsigned int index) const override;
    //! Global and per-frame attributes of the first file at or after the index (no scales).
    //! RTE::Exception "No buffer found in the set." when there is none.
    DataObjects::GlobalAndFrameAttributes GetAttributes(unsigned int index) const override;

    bool isEmpty() const override;
    //! The number of listed files, not the largest index plus one.
    unsigned int getSize() const override;
    //! Number of listed files, smallest and largest listed index.
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    void SetSourceMapping(unsigned int start, unsigned int increment, unsigned int end) override;
    void SetSourceName(const QString& sourceSetPath) override;
    QString GetSourceSet() const override;
    unsigned int GetSourceIndex(unsigned int index) const override;
    E_SetType GetSetType() const override;
    //! Rescans the folder.
    void updateSize() override;
    bool WriteSetFile() override;
    bool IsVirtualDataSet() const override;
    bool SetPackTypeWord(BufferApi::BufferPackType_t packType) override;
    bool SetPackTypeFloat(BufferApi::BufferPackType_t packType) override;
    bool supportsRemoveItem() const override;
    void removeItem(unsigned int index) override;
    void removeItemRange(unsigned int first, unsigned int last) override;
    //! Does nothing; the set stays usable.
    void Close() override;

private:
    std::unique_ptr<C_FileList> m_list;
};
} // namespace SetApi
