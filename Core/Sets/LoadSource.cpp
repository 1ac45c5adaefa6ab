/*
 * Traces a result buffer back to the buffer it was computed from, and keeps the storage defaults
 * for new sets and the rule for copied parameter values. A load first picks a file to follow, or
 * imports the source file outright. Otherwise DetectSourceFile turns that file into a set path and
 * a buffer index, and the set is opened through the factory cache and asked for the buffer.
 * LoadSourcePlane goes on to swap in a volume sub set's buffer where one is named, then moves the
 * wanted frame and plane to the front.
 */
#include "Core/Sets/LoadSource.h"
#include "Core/Sets/SourceSetTools.h"

#include "Core/Sets/C_SetFactory.h"
#include "Core/Sets/C_SetUtilities.h"
#include "Core/Sets/SetFileDesc.h"
#include "Core/Sets/Tools.h"

#include "Buffer2File.IM7/BufferImportExport.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/BufferAttributes.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameVectorInterface.h"

#include "Core/Common/Exception.h"

#include <QFileInfo>

#include <cstdlib>
#include <optional>


namespace SetApi
{
CompressionOptions& compressionOptions()
{
    // A function-local static is built on the first call, so the record is ready even for code
    // that runs during static initialisation. The language makes that construction thread-safe,
    // but not later access through the reference.
    static CompressionOptions options;
    return options;
}

void SetBufferPackType(BufferApi::BufferPackType_t word, BufferApi::BufferPackType_t floatType)
{
    compressionOptions().packTypeWord = word;
    compressionOptions().packTypeFloat = floatType;
}

void GetBufferPackType(BufferApi::BufferPackType_t& word, BufferApi::BufferPackType_t& floatType)
{
    word = compressionOptions().packTypeWord;
    floatType = compressionOptions().packTypeFloat;
}

bool PlaneWiseStorageEnabledForWord()
{
    return compressionOptions().planeWiseStorageForWord;
}

bool PlaneWiseStorageEnabledForFloat()
{
    return compressionOptions().planeWiseStorageForFloat;
}

void EnablePlaneWiseStorageForWord(bool enable)
{
    compressionOptions().planeWiseStorageForWord = enable;
}

void EnablePlaneWiseStorageForFloat(bool enable)
{
    compressionOptions().planeWiseStorageForFloat = enable;
}

namespace
{
// The copy rule's refusals name the class as their location, not this file.
[[noreturn]] void refuseCopyRule(const QString& message, unsigned int line)
{
    RTE::VerificationFailed error(message);
    // Set before log() and the throw, so that the logged and the thrown error carry the same
    // location.
    error.setLocation(QStringLiteral("CopyParameterValueSpec"), line);
    error.log();
    throw error;
}
} // namespace

CopyParameterValueSpec::CopyParameterValueSpec(CopyMode mode, const QString& parameterName)
    : m_mode(mode), m_parameterName(parameterName)
{
    // Together the two checks keep one invariant: a name is present exactly when the mode is
    // SpecifiedParameter. Readers of the mode can rely on it, as the class has no setters.
    if (m_parameterName.isEmpty() && m_mode == SpecifiedParameter)
        refuseCopyRule(QStringLiteral("Parameter name is empty"), __LINE__);
    if (!m_parameterName.isEmpty() && m_mode != SpecifiedParameter)
        refuseCopyRule(QStringLiteral("Parameter name should be empty"), __LINE__);
}

CopyParameterValueSpec::CopyMode CopyParameterValueSpec::GetCopyMode() const
{
    return m_mode;
}

QString CopyParameterValueSpec::GetSpecifiedParameterName() const
{
    return m_parameterName;
}
} // namespace SetApi

namespace SetApi
{
namespace
{
std::shared_ptr<I_Set> openCached(const QString& path)
{
    return C_SetFactory::Instance().Open(path, true);
}

std::shared_ptr<I_Set> openSetFromBufferFileName(const QString& file)
{
    // A buffer file belongs to the set named like its folder: "/data/run/B00001.im7" leads to the
    // set "/data/run".
    return openCached(QFileInfo(file).absolutePath());
}

//! The file to follow for a buffer: its source file or, without one, its "LoadFile". An
//! open source set of the wanted type gives its whole source file as `imported`.
struct SourceChoice
{
    QString file;
    std::unique_ptr<BufferApi::I_Buffer> imported;
    // Set when a source is recorded but its set is not open. Callers test this and `imported`
    // before they use `file`, which is empty in both cases.
    bool giveUp = false;
};

SourceChoice chooseSource(BufferApi::I_Buffer* buffer, I_Set::E_SetType setType)
{
    SourceChoice choice;
    const QString source = GetFilenameOfSourceBuffer(buffer);
    if (source.isEmpty())
    {
        // Without a recorded source the search starts at the buffer's own file, and
        // DetectSourceFile looks for the wanted type from there.
        choice.file = GetFilenameOfBuffer(*buffer);
        return choice;
    }
    const std::shared_ptr<I_Set> set = openSetFromBufferFileName(source);
    if (!set->IsOpen())
    {
        choice.giveUp = true;
        return choice;
    }
    // The types are compared as bit masks, so one shared bit is enough for a match.
    if ((set->GetSetType() & setType) != 0)
    {
        choice.imported.reset(BufferApi::ImportBuffer(source, {}));
        return choice;
    }
    choice.file = source;
    return choice;
}

//! The planes per volume of a volume sub set: "GridZ", else the grid depth of a vector
//! first frame (at least 2), else 1; 0 without frames.
int planesPerVolume(BufferApi::I_Buffer* buffer)
{
    const BufferApi::C_BufferAttributes attributes(buffer);
    const QString gridZ = attributes.GetString("GridZ");
    // The attribute wins over the frame's own grid. atoi reads leading digits and gives 0 for text
    // without a number, which then counts as zero planes per volume.
    if (!gridZ.isEmpty())
        return std::atoi(gridZ.toLatin1().constData());
    if (buffer->GetFrameCount() == 0)
        return 0;
    const auto* vector = dynamic_cast<const BufferApi::I_FrameVector*>(buffer->GetFrame(0));
    // The cast gives null for a frame that holds no vectors; such a frame counts as one plane.
    if (vector != nullptr && vector->GetVectorGridZ() >= 2)
        return static_cast<int>(vector->GetVectorGridZ());
    return 1;
}
} // namespace

std::unique_ptr<BufferApi::I_Buffer> LoadSourceBuffer(BufferApi::I_Buffer* buffer, I_Set::E_SetType setType)
{
    if (buffer == nullptr)
        return nullptr;
    SourceChoice choice = chooseSource(buffer, setType);
    if (choice.giveUp)
        return nullptr;
    // The explicit move is needed because a member of a local object is not moved implicitly on
    // return.
    if (choice.imported)
        return std::move(choice.imported);
    return LoadSourceBuffer(choice.file, setType);
}

std::unique_ptr<BufferApi::I_Buffer> LoadSourceBuffer(const QString& bufferFile, I_Set::E_SetType setType)
{
    const std::optional<SetFileDesc> source = DetectSourceFile(bufferFile, setType);
    if (!source)
        return nullptr;
    const std::shared_ptr<I_Set> set = openCached(source->path);
    if (!set->IsOpen())
        return nullptr;
    return set->LoadBuffer(source->index);
}

std::unique_ptr<BufferApi::I_Buffer> LoadSourcePlane(BufferApi::I_Buffer* buffer, I_Set::E_SetType setType, int frame,
                                                     int plane)
{
    // Negative values must be refused here, since the casts to unsigned further down would turn
    // them into huge numbers.
    if (buffer == nullptr || frame < 0 || plane < 0)
        return nullptr;
    SourceChoice choice = chooseSource(buffer, setType);
    if (choice.giveUp)
        return nullptr;
    if (choice.imported)
        return std::move(choice.imported);

    // The steps of LoadSourceBuffer are repeated here because the set's path is needed again to
    // find the sub set.
    const std::optional<SetFileDesc> source = DetectSourceFile(choice.file, setType);
    if (!source)
        return nullptr;
    std::shared_ptr<I_Set> set = openCached(source->path);
    if (!set->IsOpen())
        return nullptr;
    std::unique_ptr<BufferApi::I_Buffer> result = set->LoadBuffer(source->index);
    if (!result)
        return nullptr;

    // The sub set's name comes from the loaded source buffer, while the planes per volume are
    // taken from the caller's buffer.
    const QString subSetName = BufferApi::C_BufferAttributes(result.get()).GetString("TomoVolumeSubSetName");
    const bool volume = !subSetName.isEmpty();
    if (volume)
    {
        const std::shared_ptr<I_Set> subSet = openCached(source->path + QLatin1Char('/') + subSetName);
        // Integer division picks a plane near the middle of the volume. With nz = 5 and plane = 1
        // the index is 2 + 5 - 1 = 6; with nz = 4 and plane = 2 it is 2 + 8 - 1 = 9.
        const int nz = planesPerVolume(buffer);
        // 32-bit arithmetic as the index is stored; a negative result is an index no set has.
        const unsigned int index = static_cast<unsigned int>(nz / 2 + plane * nz - 1);
        // A failed load from the sub set, such as for an index outside it, becomes a null result.
        // Errors from opening the sub set above still reach the caller.
        try
        {
            result = subSet->LoadBuffer(index);
        }
        catch (...)
        {
            return nullptr;
        }
        if (!result)
            return nullptr;
    }

    if (result->GetFrameCount() <= static_cast<unsigned int>(frame))
        return nullptr;
    // Deleting frame 0 moves the later frames down, so after `frame` rounds the wanted one is at
    // index 0. With frame = 2 the old frames 0 and 1 go.
    for (int deleted = 0; deleted < frame; ++deleted)
        result->DeleteFrame(0);
    // For a volume the plane already went into the buffer index, and plane 0 is in place from the
    // start.
    if (plane > 0 && !volume)
    {
        BufferApi::I_Frame* first = result->GetFrame(0);
        if (static_cast<unsigned int>(plane) >= first->GetSizeZ())
            return nullptr;
        // Source and target are the same frame: the wanted plane overwrites plane 0, whose old
        // content is lost, and the depth stays as it was.
        first->CopyPlane(0, first, static_cast<unsigned int>(plane));
    }
    return result;
}
} // namespace SetApi
