// Feeds buffer files to ImportBuffer and GetImportInformation. Every input must give a
// buffer or an RTE exception: any other exception, a crash, a sanitizer report, a hang
// or an allocation beyond libFuzzer's limit is a finding. The typed scalars of every
// imported frame are then read as scalar fields: the live view of each plane (iterated,
// every field fetched and read) and the fields moved out of the frame. Before that, the
// plot readers (data lines, XY plot lists, profiles) read the imported buffer; they refuse
// with RTE exceptions only.
//
// The input describes the file as BufferFileInput.h says.

#include "BufferFileInput.h"

#include "Core/DataObjects/ProfileDataFromBuffer.h"
#include "Core/DataObjects/ScalarFieldMovedFromFrame.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/ScalarFieldsOnFrame.h"
#include "Core/DataObjects/XYPlotBuffer.h"
#include "Core/DataObjects/XYPlotListFromBuffer.h"


namespace
{
//! Sums every element of the field, so that each one is read.
double sumOf(const DataObjects::ScalarFieldVariant& field)
{
    return DataObjects::visitScalarField(
        [](const auto& typed) {
            double sum = 0.0;
            for (const auto value : typed)
                sum += static_cast<double>(value);
            return sum;
        },
        field);
}

//! Each plane's typed scalars (and one plane beyond the frame) as a live view, then moved
//! out of the frame. Refusals are RTE exceptions.
void readTypedScalars(BufferApi::I_Frame& frame)
{
    volatile double sink = 0.0;
    for (unsigned int z = 0; z <= frame.GetSizeZ(); ++z)
        try
        {
            DataObjects::Private::ScalarFieldsOnFrame view(frame, z);
            for (const auto& [name, field] : view)
                sink = sink + sumOf(*field) + sumOf(*view.Get(name)) + field->GetScaleI().getFactor();
        }
        catch (const RTE::Exception&)
        {
        }
    for (unsigned int z = 0; z <= frame.GetSizeZ(); ++z)
        try
        {
            const std::unique_ptr<DataObjects::ScalarFields> moved = DataObjects::GetScalarFields(std::move(frame), z);
            for (const auto& [name, field] : *moved)
                sink = sink + sumOf(*field);
        }
        catch (const RTE::Exception&)
        {
        }
}

template <typename Read>
void attempt(Read&& read)
{
    try
    {
        read();
    }
    catch (const RTE::Exception&)
    {
    }
}

//! The plot readers on the buffer as imported; each point read so that it is touched.
void readPlots(const BufferApi::I_Buffer& buffer)
{
    volatile double sink = 0.0;
    attempt([&] {
        const auto plot = DataObjects::DataLinesWithReferenceFromBuffer(buffer);
        for (const DataObjects::DataLine& line : plot->GetAllDataLines())
            for (const double value : line.GetUnscaledValues())
                sink = sink + value;
    });
    attempt([&] {
        const DataObjects::XYPlotList list = DataObjects::XYPlotListFromBuffer(buffer);
        for (unsigned int i = 0; i < list.getSize(); ++i)
            sink = sink + (DataObjects::isXYPlotEquidistant(list[i]) ? 1.0 : 0.0);
    });
    attempt([&] {
        const DataObjects::ProfileDataList list = DataObjects::ProfileDataFromBuffer(buffer);
        for (unsigned int i = 0; i < list.GetSize(); ++i)
            for (const double value : list[i].GetYValues())
                sink = sink + value;
    });
}

void import(const QString& path)
{
    try
    {
        std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::ImportBuffer(path, {}));
        readPlots(*buffer);
        for (unsigned int f = 0; f < buffer->GetFrameCount(); ++f)
            readTypedScalars(*buffer->GetFrame(f));
    }
    catch (const RTE::Exception&)
    {
    }
    unsigned int sizeX = 0, sizeY = 0, sizeZ = 0, frames = 0;
    QVersionNumber version;
    try
    {
        std::unique_ptr<BufferApi::I_Buffer> info(
            BufferApi::GetImportInformation(path, sizeX, sizeY, sizeZ, frames, true, version));
    }
    catch (const RTE::Exception&)
    {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString path = FuzzInput::writeInput(data, size);
    if (!path.isEmpty())
        import(path);
    return 0;
}
