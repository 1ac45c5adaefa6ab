# Test-only module: core buffers and frames made in C++ for the converters: attributes of
# every kind for ondrek.io.attribute, a plane that two components share for ondrek.io.component.

from libcpp.memory cimport unique_ptr
from ondrek.io.attribute cimport decode_buffer_attributes, encode_buffer_attributes
from ondrek.io.component cimport take_components
from ondrek.io.wexbase cimport CreateBuffer, I_Buffer, I_Frame

cdef extern from *:
    """
    #include "Core/Buffer/AttributePlane.h"
    #include "Core/Buffer/Buffer.h"
    #include "Core/Buffer/Component.h"
    #include "Core/Buffer/FrameCreation.h"
    #include "Core/Buffer/FrameImage.h"
    #include "Core/Buffer/Plane.h"

    namespace {
    template <typename T>
    void setScalar(BufferApi::I_Buffer* buffer, const char* name, T value)
    {
        dynamic_cast<BufferApi::I_Attribute<T>*>(buffer->SetAttribute(name, BufferApi::AttributeTypeOf<T>()))
            ->SetValue(value);
    }

    //! One attribute of every kind the buffer model has, a plane attribute without plane
    //! and a volume among them.
    BufferApi::I_Buffer* probeBuffer()
    {
        using namespace BufferApi;
        I_Buffer* buffer = CreateBuffer();
        setScalar<int>(buffer, "int", -1);
        setScalar<unsigned int>(buffer, "uint", 4294967295u);
        setScalar<unsigned short>(buffer, "word", 65535);
        setScalar<float>(buffer, "float", 0.1f);
        setScalar<double>(buffer, "double", -2.25);
        setScalar<QString>(buffer, "text", QString::fromUtf8("\\xC2\\xB5m \\xE2\\x82\\xAC"));
        setScalar<QString>(buffer, "empty", QString());
        buffer->CreateAttributeVolume("volume", 2, 1, 1, 1, DT_FLOAT);
        buffer->SetAttribute("no plane", AT_PLANE);
        I_PlaneBase* plane = buffer->CreateAttributePlane("plane", 3, 2, DT_INT32)->GetPlane();
        for (unsigned int i = 0; i < 6; ++i)
            plane->SetPixelDouble(i % 3, i / 3, -3.0 + i);
        dynamic_cast<I_AttributeScale*>(buffer->SetAttribute("scale", AT_SCALE))
            ->SetScale(Hn::LinearScale(2.5, -1.0, QStringLiteral("mm"), QString::fromUtf8("\\xC2\\xB5 axis")));
        return buffer;
    }

    BufferApi::I_Buffer* keepBuffer()
    {
        BufferApi::I_Buffer* buffer = BufferApi::CreateBuffer();
        setScalar<QString>(buffer, "keep", QStringLiteral("old"));
        setScalar<QString>(buffer, "b", QStringLiteral("replaced"));
        return buffer;
    }

    //! A 3 x 2 image of 16-bit values 1 to 6 whose typed scalar "TS:Shared" holds the pixel
    //! plane itself.
    BufferApi::I_Frame* sharedPlaneFrame()
    {
        using namespace BufferApi;
        I_Frame* frame = CreateImageFrame(DT_WORD, 3, 2, 1);
        for (unsigned int i = 0; i < 6; ++i)
            frame->GetComponentPlane(0, 0)->SetPixelDouble(i % 3, i / 3, 1.0 + i);
        const int index = frame->AddComponent("TS:Shared", DT_WORD, {});
        auto* pixel = dynamic_cast<C_Component*>(frame->GetComponent(0));
        dynamic_cast<C_Component*>(frame->GetComponent(index))->SetPlanes({pixel->GetSharedPlane(0)});
        return frame;
    }
    } // namespace
    """
    I_Buffer* probe_buffer "probeBuffer"() except +
    I_Buffer* keep_buffer "keepBuffer"() except +
    I_Frame* shared_plane_frame "sharedPlaneFrame"() except +


def decode_every_kind():
    """The dict decoded from a buffer with attributes of every kind."""
    cdef unique_ptr[I_Buffer] buffer
    buffer.reset(probe_buffer())
    return decode_buffer_attributes(buffer.get()[0])


def encode_into_buffer(attributes):
    """Encodes the dict into a buffer holding "keep" and "b"; returns the error the
    conversion raised (or None) and the buffer's attributes afterwards."""
    cdef unique_ptr[I_Buffer] buffer
    buffer.reset(keep_buffer())
    error = None
    try:
        encode_buffer_attributes(buffer.get()[0], attributes)
    except Exception as raised:
        error = raised
    return error, decode_buffer_attributes(buffer.get()[0])


def take_shared_plane():
    """The components taken from a frame whose two components share one plane."""
    cdef unique_ptr[I_Frame] frame
    frame.reset(shared_plane_frame())
    return take_components(frame.get()[0], {})
