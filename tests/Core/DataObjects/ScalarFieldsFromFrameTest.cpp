// Typed scalars of frames that are given up: fields take the plane memory over without
// copying it. And the cross-check with the buffer files: typed scalars edited through
// views, written to IM7 and read back, then moved out of the imported frames.

#include "Core/DataObjects/ScalarFieldMovedFromFrame.h"

#include "Buffer2File.IM7/BufferImportExport.h"
#include "Core/Buffer/Buffer.h"
#include "Core/Buffer/Component.h"
#include "Core/Buffer/FrameImage.h"
#include "Core/Buffer/Plane.h"
#include "Core/Buffer/TypedScalar.h"
#include "Core/Common/Exception.h"
#include "Core/Common/ThrownMessage.h"
#include "Core/DataObjects/ImageDataFromBuffer.h"
#include "Core/DataObjects/ScalarFields.h"
#include "Core/DataObjects/ScalarFieldsOnFrame.h"

#include "ScalarFieldTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

using namespace DataObjects;
using TestSupport::thrownMessage;
using namespace ScalarFieldTests;
using BufferApi::C_FrameImage;

namespace
{
// Returns the address of one plane's pixels, looked up under the stored name, which is the given
// name with "TS:" in front. Tests call it before a move to note the address and after it to see
// whether the plane was given up, in which case it returns null.
void* planeMemory(const BufferApi::I_Frame& frame, const std::string& name, unsigned int z)
{
    return frame.GetComponent("TS:" + name)->GetPlane(z)->GetDataPointer();
}

// Creates the typed scalar and fills plane z with value + z, so planes can be told apart: starting
// from 1.0, plane 1 holds 2.0 throughout.
void addTypedScalar(BufferApi::I_Frame& frame, const std::string& name, BufferApi::E_DataType type, double value)
{
    BufferApi::CreateTypedScalarInFrame(&frame, name, type);
    BufferApi::I_Component* component = frame.GetComponent("TS:" + name);
    for (unsigned int z = 0; z < component->GetPlaneCount(); ++z)
        component->GetPlane(z)->SetConstantValueBase(value + z);
}
} // namespace

TEST(ImageDataFromTypedScalar, ViewAndTakeOver)
{
    C_FrameImage frame(3, 2, 2, BufferApi::DT_WORD);
    addTypedScalar(frame, "q", BufferApi::DT_FLOAT, 1.0);
    void* plane1 = planeMemory(frame, "q", 1);

    // An lvalue frame yields a view on the plane's memory that does not own it. Passing the frame
    // with std::move, as further down, selects the call that takes the memory over.
    ImageData<float> view = GetImageDataFromTypedScalarT<float>(frame, "q", 1);
    EXPECT_FALSE(view.HasOwnerShip());
    EXPECT_EQ(view.GetRawPointer(), plane1);
    EXPECT_EQ(view.GetWidth(), 3u);

    // The three refusals are a name given with its prefix, plane index 2 of two planes, and a
    // wrong element type. std::move alone changes nothing, so the frame can be used again after
    // each refusal, provided the checks come before memory is taken.
    for (auto attempt :
         std::vector<std::function<void()>>{[&] { GetImageDataFromTypedScalarT<float>(std::move(frame), "TS:q", 0); },
                                            [&] { GetImageDataFromTypedScalarT<float>(std::move(frame), "q", 2); },
                                            [&] { GetImageDataFromTypedScalarT<double>(std::move(frame), "q", 1); }})
        EXPECT_THROW(attempt(), RTE::VerificationFailed);
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { GetImageDataFromTypedScalarT<float>(frame, "TS:q", 0); }),
              "No typed scalar of name 'TS:q' found.");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { GetImageDataFromTypedScalarT<float>(frame, "q", 2); }),
              "Invalid plane index 2");
    EXPECT_EQ(thrownMessage<RTE::VerificationFailed>([&] { GetImageDataFromTypedScalarT<int>(frame, "q", 0); }),
              "Pixel-plane of given frame has not the required type");
    EXPECT_EQ(planeMemory(frame, "q", 1), plane1) << "refused take-overs take nothing";

    ImageData<float> taken = GetImageDataFromTypedScalarT<float>(std::move(frame), "q", 1);
    EXPECT_TRUE(taken.HasOwnerShip());
    EXPECT_EQ(taken.GetRawPointer(), plane1);
    // The plane itself stays in the frame and keeps its size; just its memory is gone, so a second
    // take-over is refused for the null pointer.
    EXPECT_EQ(planeMemory(frame, "q", 1), nullptr);
    EXPECT_EQ(frame.GetComponent("TS:q")->GetPlane(1)->GetSizeX(), 3u);
    EXPECT_EQ(
        thrownMessage<RTE::VerificationFailed>([&] { GetImageDataFromTypedScalarT<float>(std::move(frame), "q", 1); }),
        "data-pointer is null");
}

TEST(ScalarFieldsMovedFromFrame, TakePlaneMemoryWithoutCopying)
{
    auto frame = std::make_unique<C_FrameImage>(3, 2, 2, BufferApi::DT_WORD);
    addTypedScalar(*frame, "f", BufferApi::DT_FLOAT, 1.0);
    addTypedScalar(*frame, "i", BufferApi::DT_INT32, 5.0);
    const Hn::LinearScale scale(0.5, 1.0, "m", "height");
    frame->GetComponent("TS:f")->SetScale(scale);
    void* floatMemory = planeMemory(*frame, "f", 1);
    void* intMemory = planeMemory(*frame, "i", 1);

    // Plane 1 of both scalars is moved, and the names come back without the prefix. The float
    // plane holds 1.0 + 1 = 2.0, and plane 0 must keep its memory.
    const std::unique_ptr<ScalarFields> fields = GetScalarFields(std::move(*frame), 1);
    EXPECT_EQ(fields->GetNames(), (QList<QString>{"f", "i"}));
    EXPECT_EQ(fields->GetSizeOfScalarFields().width, 3u);
    const auto f = fields->GetT<float>("f");
    EXPECT_EQ(f->GetDataT().GetRawPointer(), floatMemory);
    EXPECT_TRUE(f->GetDataT().HasOwnerShip());
    EXPECT_EQ(valuesOf(*f), std::vector<float>(6, 2.0f));
    EXPECT_EQ(f->GetScaleI(), scale);
    EXPECT_EQ(fields->GetT<int>("i")->GetDataT().GetRawPointer(), intMemory);
    EXPECT_EQ(planeMemory(*frame, "f", 1), nullptr);
    EXPECT_NE(planeMemory(*frame, "f", 0), nullptr) << "other planes stay";

    // Changing the moved field leaves the frame alone, and it outlives the frame.
    f->SetScaleI(Hn::LinearScale(7.0, 0.0, "", ""));
    EXPECT_EQ(frame->GetComponent("TS:f")->GetScale(), scale);
    frame.reset();
    f->SetPixel(0, 0, 4.0f);
    EXPECT_EQ(f->GetPixel(0, 0), 4.0f);

    // Without typed scalars the result is an empty collection, not null, and it still takes its
    // size from the frame.
    C_FrameImage empty(4, 1, 1, BufferApi::DT_WORD);
    const auto none = GetScalarFields(std::move(empty), 0);
    EXPECT_TRUE(none->empty());
    EXPECT_EQ(none->GetSizeOfScalarFields().width, 4u);
}

TEST(ScalarFieldsMovedFromFrame, ReplacesFieldsOfTheSameName)
{
    C_FrameImage frame(2, 2, 1, BufferApi::DT_WORD);
    addTypedScalar(frame, "f", BufferApi::DT_DOUBLE, 3.0);
    ScalarFields fields(2, 2);
    // The present entry is float and the frame's is double, so it cannot be overwritten in place.
    // The collection must hold a new object under the name; old still refers to the former one.
    const auto old = fields.Add("f", 1.0f);
    MoveScalarFieldFromFrame(fields, std::move(frame), 0);
    EXPECT_NE(fields.Get("f"), old);
    EXPECT_EQ(valuesOf(*fields.GetT<double>("f")), std::vector<double>(4, 3.0));
}

TEST(ScalarFieldsMovedFromFrame, RefusedMovesTakeNothing)
{
    // Runs one move that must fail, on a fresh frame with a float scalar "a", and then checks that
    // "a" kept its memory and that the collection got nothing. addRgb adds a scalar of an
    // unsupported type, and a fieldsWidth other than 2 makes the sizes differ.
    auto check = [](const std::function<void(C_FrameImage&, ScalarFields&)>& move, const QString& expected, bool addRgb,
                    unsigned int fieldsWidth) {
        C_FrameImage frame(2, 2, 1, BufferApi::DT_WORD);
        addTypedScalar(frame, "a", BufferApi::DT_FLOAT, 1.0);
        // "a" alone could be moved. With "b" refused, its memory must still be in the frame, so
        // the whole frame has to be checked before the first plane is taken.
        if (addRgb)
            frame.AddComponent("TS:b", BufferApi::DT_RGB, {});
        void* memory = planeMemory(frame, "a", 0);
        ScalarFields fields(fieldsWidth, 2);
        try
        {
            move(frame, fields);
            ADD_FAILURE() << "no exception";
        }
        catch (const RTE::Exception& e)
        {
            EXPECT_EQ(e.message(), expected);
        }
        EXPECT_EQ(planeMemory(frame, "a", 0), memory);
        EXPECT_TRUE(fields.empty());
    };
    const auto moveAll = [](unsigned int plane) {
        // plane is captured by value because the returned lambda runs after moveAll has returned.
        return [plane](C_FrameImage& frame, ScalarFields& fields) {
            MoveScalarFieldFromFrame(fields, std::move(frame), plane);
        };
    };
    check(moveAll(0), "RGB scalar field is not supported.", true, 2);
    check(moveAll(0), "Source scalar field has wrong size.", false, 3);
    check(moveAll(1), "Invalid plane index 1", false, 2);
    check([](C_FrameImage& frame, ScalarFields&) { Private::GetScalarFields(std::move(frame), "a", 1); },
          "Invalid plane index 1", false, 2);
    check([](C_FrameImage& frame, ScalarFields&) { Private::GetScalarFields(std::move(frame), "none", 0); },
          "No scalar field of name 'none' found.", false, 2);

    // A collection on another frame that holds the name with another type.
    C_FrameImage target(2, 2, 1, BufferApi::DT_WORD);
    addTypedScalar(target, "a", BufferApi::DT_INT32, 0.0);
    check(
        [&](C_FrameImage& frame, ScalarFields&) {
            // The collection passed in stays unused; the move goes to one over target, whose "a"
            // is int. Its planes belong to target, so the float scalar cannot replace them, and
            // the source must keep its memory.
            Private::ScalarFieldsOnFrame onTarget(target, 0);
            MoveScalarFieldFromFrame(onTarget, std::move(frame), 0);
        },
        "bad scalar field cast", false, 2);
}

TEST(ScalarFieldsMovedFromFrame, IntoAViewOnAnotherFrameCopies)
{
    C_FrameImage source(2, 2, 1, BufferApi::DT_WORD);
    addTypedScalar(source, "a", BufferApi::DT_FLOAT, 6.0);
    C_FrameImage target(2, 2, 1, BufferApi::DT_WORD);
    Private::ScalarFieldsOnFrame onTarget(target, 0);
    // The collection is a view on target's planes, so the values are copied into target, which had
    // no "a" before. The source plane is given up all the same, so its memory pointer is null
    // afterwards.
    MoveScalarFieldFromFrame(onTarget, std::move(source), 0);
    EXPECT_EQ(valuesOf(*onTarget.GetT<float>("a")), std::vector<float>(4, 6.0f));
    EXPECT_EQ(planeMemory(source, "a", 0), nullptr);
}

// Typed scalars made by the buffer model, edited through views, stored in an IM7 file and
// read back: the file holds the edits, and moving them out of the imported frames gives
// the views' values and scales in the planes' former memory.
TEST(ScalarFieldsAndBufferFiles, EditsThroughViewsSurviveTheFile)
{
    std::unique_ptr<BufferApi::I_Buffer> buffer(BufferApi::CreateBuffer());
    // types and names go together by index. With 10 * t + frameIndex, plus z for the plane, scalar
    // "i" (t = 2) in frame 1 starts as 20 + 1 + 1 = 22 in plane 1.
    const BufferApi::E_DataType types[] = {BufferApi::DT_FLOAT, BufferApi::DT_DOUBLE, BufferApi::DT_INT32,
                                           BufferApi::DT_WORD};
    const char* names[] = {"f", "d", "i", "w"};
    for (unsigned int frameIndex = 0; frameIndex < 2; ++frameIndex)
    {
        BufferApi::I_Frame* frame = buffer->CreateFrameImage(5, 4, 2, BufferApi::DT_WORD);
        for (int t = 0; t < 4; ++t)
            addTypedScalar(*frame, names[t], types[t], 10.0 * t + frameIndex);
    }
    BufferApi::C_TypedScalarFrame bound(buffer.get(), "f");
    bound.SetLinearScale(2.0, 0.5, "mm", "film");

    // Edit every plane of every frame through views: pixels by position, scales by name.
    std::map<std::tuple<unsigned int, unsigned int, QString>, std::vector<double>> expected;
    // Keyed by frame and name without the plane, because the planes of a typed scalar share one
    // scale.
    std::map<std::pair<unsigned int, QString>, Hn::LinearScale> expectedScales;
    for (unsigned int f = 0; f < 2; ++f)
        for (unsigned int z = 0; z < 2; ++z)
        {
            Private::ScalarFieldsOnFrame view(*buffer->GetFrame(f), z);
            for (const auto& [name, field] : view)
            {
                visitScalarField(
                    [&, name = name]<typename T>(ScalarField<T>& typed) {
                        // Column z + 1 and row f + 1 stay inside 5 x 4, and the value names frame
                        // and plane: frame 1, plane 1 gets 111 at (2, 2). The four element types
                        // convert to double without loss, so one map can hold them all.
                        typed.SetPixel(z + 1, f + 1, T(100 + f * 10 + z));
                        std::vector<double> values(typed.begin(), typed.end());
                        expected[{f, z, name}] = values;
                    },
                    *field);
                const Hn::LinearScale scale(1.0 + f + z, -1.0, "u" + name, QString::number(f));
                field->SetScaleI(scale);
                // The plane loop sets the scale twice per frame, so the last write has to win.
                // Frame 1 goes from factor 2.0 to 3.0, and views on plane 0 must later read 3.0 as
                // well.
                expectedScales.insert_or_assign({f, name}, scale);
            }
        }

    const QString path = TestSupport::makeTempFolder() + "/typed-scalars.im7";
    BufferApi::ExportBuffer(buffer.get(), path, {});
    std::unique_ptr<BufferApi::I_Buffer> imported(BufferApi::ImportBuffer(path, {}));
    ASSERT_EQ(imported->GetFrameCount(), 2u);

    for (unsigned int f = 0; f < 2; ++f)
    {
        BufferApi::I_Frame& frame = *imported->GetFrame(f);
        // Views on the imported frame read the edits.
        for (unsigned int z = 0; z < 2; ++z)
        {
            Private::ScalarFieldsOnFrame view(frame, z);
            ASSERT_EQ(view.GetNames(), (QList<QString>{"d", "f", "i", "w"}));
            for (const auto& [name, field] : view)
            {
                const std::vector<double> values = visitScalarField(
                    []<typename T>(const ScalarField<T>& typed) {
                        return std::vector<double>(typed.begin(), typed.end());
                    },
                    std::as_const(*field));
                EXPECT_EQ(values, (expected[{f, z, name}])) << f << " " << z << " " << name.toStdString();
                EXPECT_EQ(field->GetScaleI(), (expectedScales.at({f, name})));
            }
        }
        // Moving plane 1 out takes the planes' memory as it is.
        std::map<QString, void*> memory;
        // Noted before the move, since the planes return null afterwards.
        for (const char* name : names)
            memory[name] = planeMemory(frame, name, 1);
        const std::unique_ptr<ScalarFields> moved = GetScalarFields(std::move(frame), 1);
        for (const auto& [name, field] : *moved)
        {
            // The return type is spelled out because dispatch needs one common type, while the raw
            // pointer differs with the element type.
            const void* data =
                visitScalarField([](const auto& typed) -> const void* { return typed.GetDataT().GetRawPointer(); },
                                 std::as_const(*field));
            EXPECT_EQ(data, memory.at(name)) << name.toStdString();
            const std::vector<double> values = visitScalarField(
                []<typename T>(const ScalarField<T>& typed) { return std::vector<double>(typed.begin(), typed.end()); },
                std::as_const(*field));
            EXPECT_EQ(values, (expected[{f, 1u, name}]));
            EXPECT_EQ(field->GetScaleI(), (expectedScales.at({f, name})));
        }
    }
}
