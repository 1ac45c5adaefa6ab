#pragma once

// A write-only set that turns buffers stored through the set interface into a stream set:
// constructing it creates the set on disk, every stored buffer is appended to the set's
// streams, and destroying it completes the set and announces it to the set factory. It
// cannot read; the finished set is opened afterwards as a stream set.

#include "Core/Sets/C_SetBase.h"

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <memory>

namespace SetApi
{
class BufferStreamWriter;

class WEXBASE_EXPORT ImageBufferStreamWriterSet : public C_SetBase
{
public:
    //! Creates the set folder and its ".set" file for the normalised path, without
    //! compression until a pack type is set; the writer's errors pass to the caller.
    ImageBufferStreamWriterSet(const QString& path, E_SetType setType);
    //! Completes the set's files, then announces the set to the factory's listeners.
    ~ImageBufferStreamWriterSet() override;

    ImageBufferStreamWriterSet(const ImageBufferStreamWriterSet&) = delete;
    ImageBufferStreamWriterSet& operator=(const ImageBufferStreamWriterSet&) = delete;

    //! "StreamSet".
    QString GetTypeIdentifier() const override;
    QString GetPath() const override;
    //! The last component of the path.
    QString GetTitle() const override;
    bool IsOpen() const override;

    //! Buffers are only appended: RTE::VerificationFailed (empty message) for an index
    //! other than the number stored, and nothing is stored.
    void StoreBuffer(const BufferApi::I_Buffer* buffer, unsigned int index) override;
    void AppendBuffer(const BufferApi::I_Buffer* buffer) override;
    //! RTE::LogicError (empty message): the set cannot be read.
    std::unique_ptr<BufferApi::I_Buffer> LoadBuffer(unsigned int index) const override;

    bool isEmpty() const override;
    unsigned int getSize() const override;
    //! (count, 0, count - 1), last 0 while empty.
    void GetInfo(unsigned int& count, unsigned int& first, unsigned int& last) const override;
    E_SetType GetSetType() const override;

    //! The pack type of 8- and 16-bit data; true.
    bool SetPackTypeWord(BufferApi::BufferPackType_t packType) override;
    //! The pack type of float and double data; false, though the pack type is set.
    bool SetPackTypeFloat(BufferApi::BufferPackType_t packType) override;
    //! Does nothing: the set is complete only once destroyed.
    void Close() override;

private:
    QString m_path;
    std::unique_ptr<BufferStreamWriter> m_writer;
    E_SetType m_setType;
    unsigned int m_count = 0;
};
} // namespace SetApi
