/*
 * Check has two phases, switched by whether the list of frame sizes is empty: the first image
 * fills the members, and later images are compared with them frame by frame. The overloads for
 * I_Buffer and ImageBufferVariant share m_frameSizes, m_dataType and m_scalarTypes but keep their
 * field names in separate members, so one object should be fed through one of them. The
 * RecordedImage overload works on its own size list and touches none of the others. Members filled
 * before a refusal stay filled, which is why a caller checks against a copy.
 */
#include "Core/Sets/CheckBufferConsistence.h"

#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Frame.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/TypedScalar.h"

#include "Core/DataObjects/Image.h"
#include "Core/DataObjects/ImageBufferVariant.h"
#include "Core/DataObjects/ImageData.h"
#include "Core/DataObjects/ImageVolume.h"
#include "Core/DataObjects/RecordedImage.h"
#include "Core/DataObjects/ScalarField.h"
#include "Core/DataObjects/ScalarFields.h"

#include "Core/Common/Exception.h"

namespace SetApi::Private
{
namespace
{
// A typed scalar is looked up as the frame component named "TS:" plus its name. A name without
// such a component gives DT_UNKNOWN, which is then recorded and compared like a real type.
BufferApi::E_DataType typedScalarType(const BufferApi::I_Frame& frame, const std::string& name)
{
    const int index = frame.GetComponentIndex("TS:" + name);
    return index < 0 ? BufferApi::DT_UNKNOWN : frame.GetComponentType(index);
}
} // namespace

void CheckBufferConsistence::Check(const BufferApi::I_Buffer* buffer)
{
    RTE_CHECK_ARGUMENT(buffer != nullptr);
    const unsigned int frameCount = buffer->GetFrameCount();
    // Must come before the phase switch: the first phase reads frame 0, and the later comparison
    // relies on at least one recorded size.
    RTE_VERIFY(frameCount != 0, QStringLiteral("Buffer must not be empty"));

    if (m_frameSizes.empty())
    {
        // Frame 0 supplies the type, mask and scalar names that the loop below holds the whole
        // buffer to. It is tested for null here because it is dereferenced before the loop runs.
        const BufferApi::I_Frame* first = buffer->GetFrame(0);
        RTE_VERIFY(first != nullptr, QStringLiteral("Buffer must contain image frames"));
        m_dataType = first->GetDataType();
        m_hasMask = first->HasMask();
        m_typedScalarNames = BufferApi::GetNamesOfFrameBoundTypedScalars(first);
        for (const std::string& name : m_typedScalarNames)
            m_scalarTypes[name] = typedScalarType(*first, name);
        // Starts at 0 again although frame 0 is the reference: its comparisons hold trivially, but
        // it still needs the I_FrameImage test and its size recorded. The cast also refuses a null
        // frame.
        for (unsigned int h = 0; h < frameCount; ++h)
        {
            const BufferApi::I_Frame* frame = buffer->GetFrame(h);
            RTE_VERIFY(dynamic_cast<const BufferApi::I_FrameImage*>(frame) != nullptr,
                       QStringLiteral("Buffer must contain image frames"));
            RTE_VERIFY(frame->GetDataType() == m_dataType, QStringLiteral("Data type must not change"));
            RTE_VERIFY(frame->HasMask() == m_hasMask,
                       QStringLiteral("Mask may not change between existing and not existing"));
            const std::vector<std::string> names = BufferApi::GetNamesOfFrameBoundTypedScalars(frame);
            // The lists are compared in order, so the same names in another order are refused.
            // Passing this test also means that each lookup in m_scalarTypes below finds a
            // recorded entry instead of inserting a new one.
            RTE_VERIFY(names == m_typedScalarNames, QStringLiteral("List of scalar fields must not change"));
            for (const std::string& name : names)
                RTE_VERIFY(typedScalarType(*frame, name) == m_scalarTypes[name],
                           QStringLiteral("Data type of typed scalar must not change"));
            // Sizes are kept per frame and are not compared with each other. A first buffer with
            // frames of 1280x1024 and 640x480 is accepted, and each later one must then bring
            // these two sizes in this order. The first entry also ends the recording phase for
            // this object.
            m_frameSizes.emplace_back(frame->GetSizeX(), frame->GetSizeY());
        }
        return;
    }

    // Must precede the loop, which indexes m_frameSizes with the frame number of the new buffer; a
    // buffer with more frames would read past its end.
    RTE_VERIFY(frameCount == m_frameSizes.size(), QStringLiteral("Number of frames must not change"));
    for (unsigned int i = 0; i < frameCount; ++i)
    {
        const BufferApi::I_Frame* frame = buffer->GetFrame(i);
        RTE_VERIFY(frame != nullptr, QStringLiteral("Buffer must contain image frames"));
        RTE_VERIFY(frame->GetSizeX() == m_frameSizes[i].first, QStringLiteral("Image width must not change"));
        RTE_VERIFY(frame->GetSizeY() == m_frameSizes[i].second, QStringLiteral("Image height must not change"));
        RTE_VERIFY(frame->GetDataType() == m_dataType, QStringLiteral("Data type must not change"));
        RTE_VERIFY(frame->HasMask() == m_hasMask,
                   QStringLiteral("Mask may not change between existing and not existing"));
        RTE_VERIFY(BufferApi::GetNamesOfFrameBoundTypedScalars(frame) == m_typedScalarNames,
                   QStringLiteral("List of scalar fields must not change"));
        for (const std::string& name : m_typedScalarNames)
            RTE_VERIFY(typedScalarType(*frame, name) == m_scalarTypes[name],
                       QStringLiteral("Data type of typed scalar must not change"));
    }
}

// Follows the same two phases as the I_Buffer overload, but looks only at plane 0 of each frame,
// records no mask state and takes the names from the plane's scalar fields.
void CheckBufferConsistence::Check(const DataObjects::ImageBufferVariant& buffer)
{
    const unsigned int frameCount = buffer.getFrameCount();
    // Without this test an empty first buffer would pass, record no size and leave the next buffer
    // to be treated as the first.
    RTE_VERIFY(frameCount != 0, QStringLiteral("Buffer must not be empty"));

    if (m_frameSizes.empty())
    {
        for (unsigned int e = 0; e < frameCount; ++e)
        {
            const DataObjects::ImageVariant& plane = buffer.getFrame(e).getPlane(0);
            const DataObjects::ImageDataVariant& data = plane.GetImageData();
            const QStringList names = plane.GetScalarFields().GetNames();
            // The reference is taken inside the loop, so frame 0 is compared with itself and later
            // frames with frame 0.
            if (e == 0)
            {
                m_dataType = data.GetDataType();
                m_scalarFieldNames = names;
            }
            // A plane with no width or no height counts as having no image. The test is needed
            // only in this phase, because later sizes must equal the recorded ones.
            RTE_VERIFY(data.GetWidth() != 0 && data.GetHeight() != 0,
                       QStringLiteral("Buffer must contain image frames"));
            RTE_VERIFY(data.GetDataType() == m_dataType, QStringLiteral("Data type must not change"));
            RTE_VERIFY(names == m_scalarFieldNames, QStringLiteral("List of scalar fields must not change"));
            for (const auto& [name, field] : plane.GetScalarFields())
            {
                const std::string key = name.toStdString();
                // A null field is recorded as type 0 instead of being dereferenced; the second
                // phase maps it the same way, so the two values stay comparable.
                const int type = field ? static_cast<int>(field->GetDataType()) : 0;
                if (e == 0)
                    m_scalarTypes[key] = type;
                else
                    RTE_VERIFY(m_scalarTypes[key] == type,
                               QStringLiteral("Data type of scalar fields must not change"));
            }
            m_frameSizes.emplace_back(data.GetWidth(), data.GetHeight());
        }
        return;
    }

    RTE_VERIFY(frameCount == m_frameSizes.size(), QStringLiteral("Number of frames must not change"));
    for (unsigned int i = 0; i < frameCount; ++i)
    {
        const DataObjects::ImageVariant& plane = buffer.getFrame(i).getPlane(0);
        const DataObjects::ImageDataVariant& data = plane.GetImageData();
        RTE_VERIFY(data.GetWidth() == m_frameSizes[i].first, QStringLiteral("Image width must not change"));
        RTE_VERIFY(data.GetHeight() == m_frameSizes[i].second, QStringLiteral("Image height must not change"));
        RTE_VERIFY(data.GetDataType() == m_dataType, QStringLiteral("Data type must not change"));
        RTE_VERIFY(plane.GetScalarFields().GetNames() == m_scalarFieldNames,
                   QStringLiteral("List of scalar fields must not change"));
        // The names were found equal just above, so operator[] reads the type recorded from the
        // first buffer.
        for (const auto& [name, field] : plane.GetScalarFields())
        {
            const int type = field ? static_cast<int>(field->GetDataType()) : 0;
            RTE_VERIFY(m_scalarTypes[name.toStdString()] == type,
                       QStringLiteral("Data type of scalar field must not change"));
        }
    }
}

// Compares only the number of frames and their sizes; data type, mask and scalar fields play no
// part. The first image is accepted with whatever sizes its frames have.
void CheckBufferConsistence::Check(const DataObjects::RecordedImage& image)
{
    const unsigned int frameCount = image.frameCount();
    RTE_VERIFY(frameCount != 0, QStringLiteral("Image must not be empty"));
    if (m_recordedFrameSizes.empty())
    {
        for (unsigned int i = 0; i < frameCount; ++i)
            m_recordedFrameSizes.append(image.frameSize(i));
        return;
    }
    RTE_VERIFY(frameCount == static_cast<unsigned int>(m_recordedFrameSizes.size()),
               QStringLiteral("Number of frames must not change"));
    for (unsigned int i = 0; i < frameCount; ++i)
    {
        const QSize size = image.frameSize(i);
        RTE_VERIFY(size.width() == m_recordedFrameSizes[i].width(), QStringLiteral("Image width must not change"));
        RTE_VERIFY(size.height() == m_recordedFrameSizes[i].height(), QStringLiteral("Image height must not change"));
    }
}
} // namespace SetApi::Private
