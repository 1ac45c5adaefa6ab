# Test-only module: core buffers and frames made in C++ for the converters: attributes of
# every kind for ondrek.io.attribute, a plane that two components share for ondrek.io.component,
# data-object attribute stores holding values of every tag, and the switches of the
# process-wide particle memory budget (lazy loading on or off).

from libcpp.map cimport map
from libcpp.memory cimport unique_ptr
from libcpp.string cimport string
from ondrek.io.attribute cimport (decode_buffer_attributes, decode_new_attributes, encode_buffer_attributes,
                                  encode_new_attributes)
from ondrek.io.component cimport take_components
from ondrek.io.wexbase cimport (Attributes, AttributesContainer, CreateBuffer, I_Buffer, I_Frame,
                                ParticleFieldMemoryManager, QString, core_path)

cdef extern from *:
    """
    #include "Buffer2File.IM7/BufferImportExport.h"
    #include "Core/Buffer/AttributePlane.h"
    #include "Core/Buffer/TypedScalar.h"
    #include "Core/Buffer/Buffer.h"
    #include "Core/Buffer/Component.h"
    #include "Core/Buffer/FrameCreation.h"
    #include "Core/Buffer/FrameImage.h"
    #include "Core/Buffer/Plane.h"
    #include "Core/DataObjects/AttributesContainer.h"
    #include "Core/DataObjects/ParticleField.h"
    #include "Core/Sets/C_ParticleFieldSet.h"

    #include <limits>
    #include <memory>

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

    //! One value of every tag but null (which a store cannot hold), under names in which
    //! the tag shows; "01 bytes" holds Latin-1 bytes, not a Qt text.
    DataObjects::Attributes* everyTagStore()
    {
        using std::numeric_limits;
        auto* store = new DataObjects::AttributesContainer();
        store->setValue("01 text", QString::fromUtf8("\\xC2\\xB5m \\xE2\\x82\\xAC"));
        store->setValue("01 bytes", std::string("caf\\xE9"));
        store->setValue("01 empty", QString());
        store->setValue("02 int8", static_cast<signed char>(-128));
        store->setValue("03 int16", static_cast<short>(-2));
        store->setValue("04 int32", -3);
        store->setValue("05 int64", -4LL);
        store->setValue("06 uint8", static_cast<unsigned char>(255));
        store->setValue("07 uint16", static_cast<unsigned short>(65535));
        store->setValue("08 uint32", 4294967295u);
        store->setValue("09 uint64", 18446744073709551615ULL);
        store->setValue("10 float", 0.5f);
        store->setValue("11 double", 0.25);
        store->setValue("12 words", std::vector<unsigned short>{0, 65535, 7});
        store->setValue("13 ints", std::vector<int>{numeric_limits<int>::min(), numeric_limits<int>::max()});
        store->setValue("14 floats", std::vector<float>{0.1f, -1.5f, numeric_limits<float>::infinity()});
        store->setValue("15 doubles", std::vector<double>{1e300, -0.0, 0.1});
        store->setValue("15 no doubles", std::vector<double>{});
        store->setValue("\\xE9t\\xE9", QStringLiteral("summer"));
        return store;
    }

    DataObjects::Attributes* keepStore()
    {
        auto* store = new DataObjects::AttributesContainer();
        store->setValue("keep", QStringLiteral("old"));
        store->setValue("b", QStringLiteral("replaced"));
        return store;
    }

    //! The type tag of every value in the store, by name.
    std::map<std::string, int> storedTags(const DataObjects::Attributes& store)
    {
        std::map<std::string, int> tags;
        for (const DataObjects::Attribute& attribute : store.toStdVector())
            tags[attribute.name] = attribute.value.GetType();
        return tags;
    }

    //! Stores a field that Python cannot describe: 3 time steps, track 0 over steps 0 and 1
    //! with a particle on no track after it in step 0, and three scalars named "dup",
    //! "dup" and "" with the factors 1, 2 and 3; the values are particle index + 10 x scalar.
    void storeMixedField(const QString& path)
    {
        DataObjects::ParticleField field(3, 1, 3);
        field.m_scalarNames = {QStringLiteral("dup"), QStringLiteral("dup"), QString()};
        for (unsigned int s = 0; s < 3; ++s)
            field.m_scalarScales[s] = Hn::LinearScale(1.0 + s, 0.0, QStringLiteral("u"), QString());
        for (unsigned int b = 0; b < 3; ++b)
            field.SetSnapshotTime(b, 0, 0.5 * b);
        const unsigned long long track = field.CreateTrack(0, 0);
        field.AppendParticleToTrack(track, DataObjects::Particle(1, 2, 3, 4), {0, 10, 20});
        field.AppendParticleToTrack(track, DataObjects::Particle(2, 3, 4, 5), {0, 10, 20});
        field.AppendParticleToSnapshot(0, 0, DataObjects::Particle(7, 8, 9, 10), {1, 11, 21});
        field.SetMeasurementVolumeBounds(Math::BoundingBoxT<double>(0, 10, 0, 10, 0, 10));
        SetApi::C_ParticleFieldSet::Store(path, field, 0);
    }

    //! A file of two word frames and the global typed scalar "Temperature" (an attribute
    //! volume of one value per frame), as cameras with a sensor thermometer write it.
    void storeTemperatureFile(const QString& path)
    {
        using namespace BufferApi;
        std::unique_ptr<I_Buffer> buffer(CreateBuffer());
        for (unsigned int f = 0; f < 2; ++f)
            buffer->AddFrame(CreateImageFrame(DT_WORD, 4, 3, 1));
        C_TypedScalarGlobal temperature = CreateTypedScalarGlobal(buffer.get(), "Temperature", DT_FLOAT, 2, 1, 1, 1);
        for (unsigned int f = 0; f < 2; ++f)
            temperature.GetPlaneWithVolumeData()->SetPixelDouble(f, 0, 293.25 + 0.5 * f);
        ExportBuffer(buffer.get(), path, {});
    }
    } // namespace
    """
    void store_mixed_field_at "storeMixedField"(const QString& path) except +
    void store_temperature_file "storeTemperatureFile"(const QString& path) except +
    Attributes* every_tag_store "everyTagStore"() except +
    Attributes* keep_store "keepStore"() except +
    map[string, int] stored_tags "storedTags"(const Attributes& store) except +
    I_Buffer* probe_buffer "probeBuffer"() except +
    I_Buffer* keep_buffer "keepBuffer"() except +
    I_Frame* shared_plane_frame "sharedPlaneFrame"() except +


def temperature_file(path):
    """Writes a buffer file with the global typed scalar "Temperature" at the path."""
    store_temperature_file(core_path(path))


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


def decode_every_tag():
    """The dict decoded from a data-object store holding a value of every tag."""
    cdef unique_ptr[Attributes] store
    store.reset(every_tag_store())
    return decode_new_attributes(store.get()[0])


def encode_into_store(attributes):
    """Encodes the dict into a data-object store holding "keep" and "b"; returns the error
    the conversion raised (or None), the store decoded afterwards and the type tag of
    every value in it (names as Latin-1)."""
    cdef unique_ptr[Attributes] store
    store.reset(keep_store())
    error = None
    try:
        encode_new_attributes(store.get()[0], attributes)
    except Exception as raised:
        error = raised
    cdef dict tags = stored_tags(store.get()[0])
    tags = {name.decode("latin-1"): tag for name, tag in tags.items()}
    return error, decode_new_attributes(store.get()[0]), tags


def decode_empty_store():
    cdef AttributesContainer store
    return decode_new_attributes(store)


def DisableMemoryManager():
    """Switches the particle memory budget off: sets load their fields whole."""
    ParticleFieldMemoryManager.DisableMemoryManager()


def SetupMemoryManagerLimit(megabytes, minimalPerField):
    """Switches the particle memory budget on with the limit: sets load snapshots on demand."""
    ParticleFieldMemoryManager.SetupMemoryManagerLimit(megabytes, minimalPerField)


def IsMemoryManagerActive():
    return ParticleFieldMemoryManager.IsMemoryManagerActive()


def GetMemoryUsage():
    """The bytes of the snapshots that the budget counts as loaded, over all fields."""
    return ParticleFieldMemoryManager.GetMemoryUsage()


def store_mixed_field(path):
    """Stores the field of storeMixedField at the path (see there)."""
    store_mixed_field_at(core_path(path))


# Errors of the library's hierarchy thrown from C++ through the modules' translation.

from ondrek.io.wexbase cimport wex_raise

cdef extern from *:
    """
    #include "Core/Common/SystemFileError.h"
    #include "Core/Sets/SetReplace.h"

    namespace {
    //! Throws the error of that kind carrying the error number and naming the file.
    void raiseCoreError(int kind, int code, const QString& file)
    {
        const QString text = QStringLiteral("the file can't be used");
        switch (kind)
        {
        case 0: throw RTE::SystemFileOpenError(text, file, code);
        case 1: throw RTE::SystemFileWriteError(text, file, code);
        case 2: throw RTE::FileVerificationFailed(text, file, code);
        case 3: throw RTE::SystemFileIOError(text, file, code);
        default: throw SetApi::SetReplaceError(text, file, code);
        }
    }
    } // namespace
    """
    void raise_core_error_at "raiseCoreError"(int kind, int code, const QString& file) except +wex_raise

CORE_ERRORS = ("SystemFileOpenError", "SystemFileWriteError", "FileVerificationFailed", "SystemFileIOError",
               "SetReplaceError")


def raise_core_error(name, code, path):
    """Throws the error of the library's hierarchy of that name from C++."""
    raise_core_error_at(CORE_ERRORS.index(name), code, core_path(path))


# Sets made in C++ for ondrek.io.set.

from libcpp.vector cimport vector
from libcpp.memory cimport shared_ptr
from ondrek.io.lector cimport decode_buffer
from ondrek.io.wexbase cimport I_Set, text_from_utf8, utf8_from_text

cdef extern from "tests/src/ondrek/SetProbe.h" namespace "SetProbe":
    void register_probe_set "SetProbe::registerProbeSet"() except +
    void script_probe_set "SetProbe::script"(const QString& name, const QString& typeId, unsigned int size,
                                             unsigned int nullIndex, bint refuse) except +
    int probe_loads "SetProbe::loads"(const QString& name) except +
    int probe_closes "SetProbe::closes"(const QString& name) except +
    void write_multi_set "SetProbe::writeMultiSet"(const QString& path, const vector[unsigned int]& sizes) except +
    void write_stream_set "SetProbe::writeStreamSet"(const QString& folder, unsigned int images,
                                                     unsigned int width, unsigned int height) except +
    shared_ptr[I_Set] open_core_set "SetProbe::openSet"(const QString& path) except +
    I_Buffer* load_core_buffer "SetProbe::loadBuffer"(const I_Set& set, unsigned int index) except +
    bint core_set_has_traces "SetProbe::hasTraces"(const I_Set& set) except +
    size_t make_host_application "SetProbe::makeHostApplication"() except +
    size_t application_address "SetProbe::applicationAddress"() except +
    void set_german_default_locale "SetProbe::setGermanDefaultLocale"() except +
    void kill_before_file_step "SetProbe::killBeforeFileStep"(int k) except +
    bint factory_rename "SetProbe::factoryRename"(const QString& path, const QString& newName) except +
    bint factory_move "SetProbe::factoryMove"(const QString& source, const QString& target) except +
    bint factory_create "SetProbe::factoryCreate"(const QString& path, const QString& identifier,
                                                  bint throwing) except +
    bint factory_remove "SetProbe::factoryRemove"(const QString& path) except +
    bint factory_copy "SetProbe::factoryCopy"(const QString& source, const QString& target) except +


cdef QString qtext(object value):
    return text_from_utf8(str(value).encode("utf-8"))


def probe_set(folder, type_id="SET_TYPE_ID_IMAGE", size=3, null_index=0xffffffff, refuse=False):
    """Makes a set of the registered type "ProbeSet" at the folder (its ".set" file beside it)
    with the script: its type identifier, its size, the index without buffer, and whether it
    refuses loading and appending as the set base does. Buffer i is a 2 x 1 word image [i, 7]."""
    import os
    os.makedirs(folder, exist_ok=True)
    with open(folder + ".set", "w") as file:
        file.write('#GROUP Sets\nSetType = 256;\nSetIdentifier = "ProbeSet";\n')
    script_probe_set(qtext(os.path.basename(folder)), qtext(type_id), size, null_index, refuse)


def register_set_types():
    """Registers "ProbeSet" and "FailingSet" (see probe_set)."""
    register_probe_set()


def probe_counts(folder):
    """How often the probe set of the folder was loaded from and closed."""
    import os
    name = qtext(os.path.basename(folder))
    return probe_loads(name), probe_closes(name)


def multi_set(path, sizes):
    """A stored multi set with a native image sub set per size; buffer i of sub set s holds
    [100 * s + i, 7]."""
    write_multi_set(core_path(path), sizes)


def stream_set(folder, images, width, height):
    """A stream set of one 16-bit camera with a mask, written by the test fixture writer."""
    write_stream_set(core_path(folder), images, width, height)


def core_view(path):
    """The set as the set layer opens it: (type identifier, buffers loaded by LoadBuffer)."""
    cdef shared_ptr[I_Set] set = open_core_set(core_path(path))
    cdef unique_ptr[I_Buffer] buffer
    cdef unsigned int i
    buffers = []
    for i in range(set.get().getSize()):
        buffer.reset(load_core_buffer(set.get()[0], i))
        buffers.append(decode_buffer(buffer.get()[0]) if buffer.get() != NULL else None)
    type_id = utf8_from_text(set.get().GetTypeIdentifier()).decode("utf-8")
    set.get().Close()
    return type_id, buffers


def core_has_traces(path):
    """Whether the set layer finds traces for the set at the path."""
    cdef shared_ptr[I_Set] set = open_core_set(core_path(path))
    result = core_set_has_traces(set.get()[0])
    set.get().Close()
    return result


def host_application():
    """Makes a Qt program's application object; returns its address."""
    return make_host_application()


def application():
    """The address of the process's Qt application object (0 for none)."""
    return application_address()


def german_default_locale():
    set_german_default_locale()


def killed_at_file_step(k, call, *args):
    """Runs a factory call ("rename": Rename(path, new name), "move": Move(source, target))
    in a forked child that is killed before its k-th file-system step of the set layer's
    journal and settle. True when the child was killed, False when the call ended first."""
    import os
    import signal
    calls = {"rename": lambda: factory_rename(qtext(args[0]), qtext(args[1])),
             "move": lambda: factory_move(qtext(args[0]), qtext(args[1]))}
    pid = os.fork()
    if pid == 0:
        try:
            kill_before_file_step(k)
            calls[call]()
        finally:
            os._exit(0)
    _, status = os.waitpid(pid, 0)
    return os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL


def kill_before(k):
    """Kills this process before its k-th file-system step of the set layer's journal and
    settle (for a forked child that runs a call)."""
    kill_before_file_step(k)


def factory_call(call, *args):
    """A call of the set factory on the set paths: "create" (Create of an image set, closed
    again), "create or throw" (CreateOrThrow), "remove", "move" (to args[1]), "rename" (to
    the name args[1]), "copy" (to args[1], replacing). What the factory returned: whether
    a set was made, or the call's result."""
    image = qtext("SET_TYPE_ID_IMAGE")
    calls = {"create": lambda: factory_create(qtext(args[0]), image, False),
             "create or throw": lambda: factory_create(qtext(args[0]), image, True),
             "remove": lambda: factory_remove(qtext(args[0])),
             "move": lambda: factory_move(qtext(args[0]), qtext(args[1])),
             "rename": lambda: factory_rename(qtext(args[0]), qtext(args[1])),
             "copy": lambda: factory_copy(qtext(args[0]), qtext(args[1]))}
    return bool(calls[call]())

