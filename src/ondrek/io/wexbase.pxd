# Declarations of the core library as the extension modules use it. Every module takes
# its core types from here, so that the signature texts of the native converter tables
# are the same in the exporting and the importing module.
#
# Calls into the core that can throw are declared `except +wex_raise`: an RTE::Exception
# becomes a Python exception with its full text (UTF-8; with the file, section and offset
# that the exception names, see CoreBridge.h): ondrek.io.BadFileError for a file whose
# content the library cannot read, the system's OSError class (FileNotFoundError,
# PermissionError, ...) for a file that could not be opened, read or written (by the
# system's error number where the exception carries it, else by what the file is now),
# RuntimeError for everything else. Any other exception goes through the translation of a
# plain `except +` declaration.

from libc.stdint cimport uint32_t, uint64_t
from libcpp cimport bool
from libcpp.map cimport map
from libcpp.memory cimport shared_ptr, unique_ptr
from libcpp.string cimport string
from libcpp.utility cimport pair
from libcpp.vector cimport vector


cdef extern from "src/ondrek/io/CoreBridge.h" namespace "Ondrek":
    const char* SUPPORT_ADDRESS "Ondrek::supportAddress"
    bool core_error_message "Ondrek::coreErrorMessage"(string& utf8, int& kind, string& file)
    void rethrow_current "Ondrek::rethrowCurrent"() except +
    int core_system_error "Ondrek::coreSystemError"()


cdef extern from "src/ondrek/io/SetBridge.h" namespace "Ondrek":
    bool set_replace_error_code "Ondrek::setReplaceErrorCode"(int& code)


cdef inline object file_error(str text, str name, bint writing):
    """The exception for a file that the core could not open, read or write: the class
    that the system gives the file now (missing, a folder, no permission), else
    BadFileError for a file that can be read (the library could not use its content) or
    OSError for one that could not be written."""
    import errno
    import os
    import stat
    from ondrek.io import BadFileError
    probe = name
    if writing and not os.path.lexists(name):
        probe = os.path.dirname(name) or "."
    try:
        status = os.stat(probe)
    except OSError as error:
        return OSError(error.errno, text, name)
    if stat.S_ISDIR(status.st_mode) and probe == name:
        # A folder named as the file: one the process may not read or search (a set
        # folder) is refused for that.
        if not writing and not os.access(name, os.R_OK | os.X_OK):
            return PermissionError(errno.EACCES, text, name)
        return IsADirectoryError(errno.EISDIR, text, name)
    if writing:
        if not os.access(probe, os.W_OK):
            return PermissionError(errno.EACCES, text, name)
        refusal = OSError(text)
        refusal.filename = name
        return refusal
    if not stat.S_ISREG(status.st_mode):
        # A pipe or a device is there but is no file to read; it is not opened here (a pipe
        # without writer would wait for one).
        return BadFileError(text, name)
    try:
        with open(name, "rb"):
            pass
    except OSError as error:
        return OSError(error.errno, text, name)
    return BadFileError(text, name)


cdef inline object system_error(int code, str text, str name):
    """OSError of the system's error number (Python picks the subclass: FileNotFoundError,
    PermissionError, ...), with the system's reason in the text and the file as filename."""
    import os
    reason = os.strerror(code)
    if reason not in text:
        text = "%s (%s)" % (text, reason)
    return OSError(code, text, name or None)


cdef inline int wex_raise() except -1:
    cdef string message
    cdef string file
    cdef int kind = 0
    cdef int code = 0
    if core_error_message(message, kind, file):
        text = message.decode("utf-8", "replace")
        name = file.decode("utf-8", "replace")
        # A set replacement names its cause by the system's error number.
        if set_replace_error_code(code) and code != 0:
            raise OSError(code, text, name or None)
        # A file that could not be opened, read or written for a reason the system named:
        # its OSError class (FileNotFoundError, PermissionError, OSError with ENOSPC, ...).
        code = core_system_error()
        if code != 0:
            raise system_error(code, text, name)
        if kind == 1:
            from ondrek.io import BadFileError
            raise BadFileError(text, name or None)
        if (kind == 2 or kind == 3) and name:
            raise file_error(text, name, kind == 3)
        raise RuntimeError(text)
    rethrow_current()
    return -1


cdef extern from "<QString>":
    cdef cppclass QString:
        QString()


cdef extern from "Utils/LinearScale.h" namespace "Hn":
    cdef cppclass LinearScale:
        LinearScale() except +wex_raise
        LinearScale(double factor, double offset, const QString& unit, const QString& description) except +wex_raise
        double getFactor() const
        double getOffset() const
        QString getUnit() except +wex_raise const
        QString getDescription() except +wex_raise const


cdef extern from "Core/Buffer/DataType.h" namespace "BufferApi":
    cdef enum E_DataType:
        DT_UNKNOWN
        DT_BYTE
        DT_RGB
        DT_DOUBLE
        DT_FLOAT
        DT_INT32
        DT_UINT32
        DT_WORD
    uint64_t GetDataTypeSize(E_DataType type)


cdef extern from "Core/Buffer/Attribute.h" namespace "BufferApi":
    cdef enum E_AttributeType:
        AT_DOUBLE
        AT_FLOAT
        AT_INT32
        AT_STRING
        AT_UINT32
        AT_WORD
        AT_PLANE
        AT_SCALE
        AT_VOLUME

    cdef cppclass I_AttributeBase:
        string GetAttributeName() except +wex_raise const
        E_AttributeType GetAttributeType() except +wex_raise const

    cdef cppclass I_Attribute[T](I_AttributeBase):
        T GetValue() except +wex_raise const
        void SetValue(T value) except +wex_raise

    cdef cppclass C_AttributeBaseParam:
        C_AttributeBaseParam(const string& name) except +wex_raise


cdef extern from "Core/Buffer/Plane.h" namespace "BufferApi":
    cdef cppclass I_PlaneBase:
        E_DataType GetDataType() except +wex_raise const
        void* GetDataPointer() except +wex_raise
        void* ReleaseDataPointer() except +wex_raise
        unsigned int GetSizeX() except +wex_raise const
        unsigned int GetSizeY() except +wex_raise const


cdef extern from "Core/Buffer/PlaneValues.h" namespace "BufferApi":
    void free_plane_values "BufferApi::FreePlaneValues"(void* values, E_DataType type)


cdef extern from "Core/Buffer/PlaneFactory.h" namespace "BufferApi":
    I_PlaneBase* CreatePlane(E_DataType type, unsigned int sizeX, unsigned int sizeY) except +wex_raise


cdef extern from "Core/Buffer/AttributePlane.h" namespace "BufferApi":
    cdef cppclass I_AttributePlane(I_AttributeBase):
        I_PlaneBase* GetPlane() except +wex_raise const
        void SetPlane(I_PlaneBase* plane) except +wex_raise

    cdef cppclass I_AttributeScale(I_AttributeBase):
        const LinearScale& GetScale() except +wex_raise const


cdef extern from "Core/Buffer/AttributeFactory.h" namespace "BufferApi":
    cdef cppclass C_AttributeFactory:
        @staticmethod
        C_AttributeFactory* GetInstance() except +wex_raise
        I_AttributeBase* CreateAttribute(const E_AttributeType& type, const C_AttributeBaseParam& param) except +wex_raise


cdef extern from "Core/Buffer/Component.h" namespace "BufferApi":
    cdef cppclass I_Component:
        E_DataType GetDataType() except +wex_raise const
        string GetName() except +wex_raise const
        const LinearScale& GetScale() except +wex_raise const
        unsigned int GetPlaneCount() except +wex_raise const
        I_PlaneBase* GetPlane(unsigned int index) except +wex_raise const


cdef extern from "Core/Buffer/Frame.h" namespace "BufferApi":
    cdef cppclass I_Frame:
        int AddComponent(const string& name, E_DataType type, const vector[void*]& planeMemory) except +wex_raise
        void ChangeComponentsDataType(const string& name, E_DataType type, bool keepValues) except +wex_raise
        void CopyAttributes(const map[string, I_AttributeBase*]& attributes) except +wex_raise
        bool CreateMask() except +wex_raise
        int GetComponentCount() except +wex_raise const
        int GetComponentIndex(const string& name) except +wex_raise const
        I_Component* GetComponent(int index) except +wex_raise const
        string GetComponentName(int index) except +wex_raise const
        I_PlaneBase* GetComponentPlane(int component, unsigned int z) except +wex_raise const
        const LinearScale& GetComponentScale(int index) except +wex_raise const
        E_DataType GetComponentType(int index) except +wex_raise const
        const LinearScale& GetScaleI() except +wex_raise const
        const LinearScale& GetScaleX() except +wex_raise const
        const LinearScale& GetScaleY() except +wex_raise const
        const LinearScale& GetScaleZ() except +wex_raise const
        unsigned int GetSizeX() except +wex_raise const
        unsigned int GetSizeY() except +wex_raise const
        unsigned int GetSizeZ() except +wex_raise const
        void SetComponentScale(int index, const LinearScale& scale) except +wex_raise
        void SetScaleI(const LinearScale& scale) except +wex_raise
        void SetScaleX(const LinearScale& scale) except +wex_raise
        void SetScaleY(const LinearScale& scale) except +wex_raise
        void SetScaleZ(const LinearScale& scale) except +wex_raise


cdef extern from "Core/Buffer/FrameImage.h" namespace "BufferApi":
    cdef cppclass I_FrameImage(I_Frame):
        pass


cdef extern from "Core/Buffer/FrameVectorInterface.h" namespace "BufferApi":
    cdef cppclass I_FrameVector(I_Frame):
        unsigned int GetChoices() except +wex_raise const
        unsigned int GetVectorGridX() except +wex_raise const
        unsigned int GetVectorGridY() except +wex_raise const
        unsigned int GetVectorGridZ() except +wex_raise const
        void SetVectorGridX(unsigned int grid) except +wex_raise
        void SetVectorGridY(unsigned int grid) except +wex_raise
        void SetVectorGridZ(unsigned int grid) except +wex_raise

    cdef cppclass I_FrameVector2C(I_FrameVector):
        pass

    cdef cppclass I_FrameVector3C(I_FrameVector):
        pass


cdef extern from "Core/Buffer/Buffer.h" namespace "BufferApi":
    cdef cppclass I_Buffer:
        void AddFrame(I_Frame* frame) except +wex_raise
        void CopyAttributes(const map[string, I_AttributeBase*]& attributes) except +wex_raise
        I_Frame* GetFrame(unsigned int index) except +wex_raise const
        unsigned int GetFrameCount() except +wex_raise const
        bool IsVectorFrame(unsigned int index) except +wex_raise const

    I_Buffer* CreateBuffer() except +wex_raise


cdef extern from "Core/Buffer/FrameCreation.h" namespace "BufferApi":
    I_FrameImage* CreateImageFrame(E_DataType type, unsigned int width, unsigned int height,
                                   unsigned int depth) except +wex_raise
    I_FrameVector2C* CreateVectorFrame2C(unsigned int width, unsigned int height, unsigned int depth,
                                         unsigned int choices) except +wex_raise
    I_FrameVector3C* CreateVectorFrame3C(unsigned int width, unsigned int height, unsigned int depth,
                                         unsigned int choices) except +wex_raise


cdef extern from "src/ondrek/io/CoreBridge.h" namespace "Ondrek":
    QString text_from_utf8 "Ondrek::textFromUtf8"(const string& utf8) except +wex_raise
    string utf8_from_text "Ondrek::utf8FromText"(const QString& text) except +wex_raise
    const I_FrameVector* const_vector_frame "Ondrek::asVectorFrame"(const I_Frame* frame) except +wex_raise
    I_FrameVector* vector_frame "Ondrek::asVectorFrame"(I_Frame* frame) except +wex_raise
    ctypedef pair[string, I_AttributeBase*] AttributeEntry "std::pair<std::string, BufferApi::I_AttributeBase*>"
    vector[AttributeEntry] buffer_attribute_entries "Ondrek::attributeEntries"(const I_Buffer& buffer) except +wex_raise
    vector[AttributeEntry] frame_attribute_entries "Ondrek::attributeEntries"(const I_Frame& frame) except +wex_raise
    const I_Attribute[QString]* text_attribute "Ondrek::attributeAs<BufferApi::I_Attribute<QString>>"(
        const I_AttributeBase* attribute) except +wex_raise
    const I_Attribute[float]* float_attribute "Ondrek::attributeAs<BufferApi::I_Attribute<float>>"(
        const I_AttributeBase* attribute) except +wex_raise
    const I_Attribute[double]* double_attribute "Ondrek::attributeAs<BufferApi::I_Attribute<double>>"(
        const I_AttributeBase* attribute) except +wex_raise
    const I_Attribute[int]* int_attribute "Ondrek::attributeAs<BufferApi::I_Attribute<int>>"(
        const I_AttributeBase* attribute) except +wex_raise
    const I_Attribute[unsigned short]* word_attribute "Ondrek::attributeAs<BufferApi::I_Attribute<unsigned short>>"(
        const I_AttributeBase* attribute) except +wex_raise
    const I_Attribute[unsigned int]* uint_attribute "Ondrek::attributeAs<BufferApi::I_Attribute<unsigned int>>"(
        const I_AttributeBase* attribute) except +wex_raise
    const I_AttributePlane* plane_attribute "Ondrek::attributeAs<BufferApi::I_AttributePlane>"(
        const I_AttributeBase* attribute) except +wex_raise
    const I_AttributeScale* scale_attribute "Ondrek::attributeAs<BufferApi::I_AttributeScale>"(
        const I_AttributeBase* attribute) except +wex_raise
    I_Attribute[QString]* mutable_text_attribute "Ondrek::mutableAttributeAs<BufferApi::I_Attribute<QString>>"(
        I_AttributeBase* attribute) except +wex_raise
    I_AttributePlane* mutable_plane_attribute "Ondrek::mutableAttributeAs<BufferApi::I_AttributePlane>"(
        I_AttributeBase* attribute) except +wex_raise
    I_AttributeBase* create_attribute "Ondrek::createAttribute"(E_AttributeType type, const string& name) except +wex_raise
    I_FrameImage* uninitialized_image_frame "Ondrek::uninitializedImageFrame"(
        E_DataType type, unsigned int width, unsigned int height, unsigned int depth) except +wex_raise
    I_Buffer* import_buffer "Ondrek::importBuffer"(const QString& path) except +wex_raise
    void export_buffer "Ondrek::exportBuffer"(const I_Buffer* buffer, const QString& path, int packType) except +wex_raise

    cdef cppclass NewAttributes "Ondrek::NewAttributes":
        void add(const string& name, I_AttributeBase* attribute) except +wex_raise
        const map[string, I_AttributeBase*]& map() except +wex_raise


cdef inline int refuse_undecodable_name(str text) except -1:
    """ValueError for a name that holds bytes that are not UTF-8 text. os.listdir and
    os.fsdecode give such bytes as lone surrogates ("\\udcff"); the library names files and
    sets by text, which can't hold them, so no call could reach the entry the name means
    (nor make one of that name): every call that takes a path refuses it alike, before
    anything is made, locked or read."""
    try:
        text.encode("utf-8")
    except UnicodeEncodeError:
        raise ValueError("%r can't be used as a path: it holds bytes that are not UTF-8 text (as os.listdir "
                         "gives them for a name it can't decode), and the library names files by text"
                         % (text,)) from None
    return 0


cdef inline str path_text(object path):
    """The text of a path given as str, bytes or os.PathLike (bytes decoded as the file
    system does); TypeError for anything else, ValueError for a path holding bytes that
    are not UTF-8 (refuse_undecodable_name)."""
    import os
    text = os.fspath(path)
    if isinstance(text, bytes):
        text = os.fsdecode(text)
    text = str(text)
    refuse_undecodable_name(text)
    return text


cdef inline QString core_path(object path) except *:
    """The path as the core's text: the UTF-8 bytes of its path_text, made absolute against
    the working folder at the call."""
    import os
    cdef string utf8 = os.path.abspath(path_text(path)).encode("utf-8")
    return text_from_utf8(utf8)


cdef inline int pack_type_of(object compress) except -1:
    """The pack type that a compress option asks for: 2 (zlib) when true, 0 (none) when
    false. Only bool, numpy's bool and integers are options: a text such as "no" is
    refused with TypeError rather than taken as true."""
    import numpy
    import operator
    if isinstance(compress, (type(True), numpy.bool_)):
        return 2 if compress else 0
    try:
        value = operator.index(compress)
    except TypeError:
        raise TypeError("compress must be True or False, not %r" % (compress,)) from None
    return 2 if value else 0


cdef inline str report_bug():
    """The end of the texts that ask for a report."""
    return ", please report a bug to " + SUPPORT_ADDRESS.decode()


# The data-object attribute store: named values tagged with their type.

cdef extern from "Core/DataObjects/AttributeValue.h" namespace "DataObjects":
    cdef enum AttributeValueType "DataObjects::AttributeValue::Type":
        AV_STRING "DataObjects::AttributeValue::String"
        AV_UINT16_LIST "DataObjects::AttributeValue::UInt16List"
        AV_INT32_LIST "DataObjects::AttributeValue::Int32List"
        AV_FLOAT_LIST "DataObjects::AttributeValue::FloatList"
        AV_DOUBLE_LIST "DataObjects::AttributeValue::DoubleList"

    cdef cppclass AttributeValue:
        AttributeValueType GetType() const
        QString text_value "value<QString>"() except +wex_raise const
        vector[unsigned short] uint16_list_value "value<std::vector<unsigned short>>"() except +wex_raise const
        vector[int] int32_list_value "value<std::vector<int>>"() except +wex_raise const
        vector[float] float_list_value "value<std::vector<float>>"() except +wex_raise const
        vector[double] double_list_value "value<std::vector<double>>"() except +wex_raise const


cdef extern from "Core/DataObjects/Attributes.h" namespace "DataObjects":
    cdef cppclass Attribute:
        string name
        AttributeValue value

    cdef cppclass Attributes:
        vector[Attribute] toStdVector() except +wex_raise const
        void setValue(const string& name, const QString& value) except +wex_raise
        void setValue(const string& name, const vector[unsigned short]& value) except +wex_raise
        void setValue(const string& name, const vector[int]& value) except +wex_raise
        void setValue(const string& name, const vector[float]& value) except +wex_raise
        void setValue(const string& name, const vector[double]& value) except +wex_raise


cdef extern from "Core/DataObjects/AttributesContainer.h" namespace "DataObjects":
    cdef cppclass AttributesContainer(Attributes):
        AttributesContainer() except +wex_raise


# Particle fields and their sets.

cdef extern from "Core/Common/Point.h" namespace "Math":
    cdef cppclass Point3T[T]:
        T x
        T y
        T z


cdef extern from "Core/Common/BoundingBox.h" namespace "Math":
    cdef cppclass BoundingBoxT[T]:
        BoundingBoxT() except +wex_raise
        BoundingBoxT(const T& x1, const T& x2, const T& y1, const T& y2, const T& z1, const T& z2) except +wex_raise
        const Point3T[T]& GetMin() const
        const Point3T[T]& GetMax() const


cdef extern from "Core/Common/ActivityControl.h" namespace "RTE":
    cdef cppclass I_ActivityControl:
        pass

    cdef cppclass DummyActivityControl(I_ActivityControl):
        DummyActivityControl() except +wex_raise


cdef extern from "Core/Common/ActivityFeedback.h" namespace "RTE":
    cdef cppclass I_ActivityFeedback:
        pass


cdef extern from "Core/DataObjects/Particle.h" namespace "DataObjects":
    cdef cppclass Particle:
        Particle()
        Particle(float x, float y, float z, float intensity)
        uint64_t GetTrackId() const
        float GetX() const
        float GetY() const
        float GetZ() const
        float GetIntensity() const

    const uint64_t INVALID_TRACK_ID "DataObjects::Particle::InvalidTrackId"


cdef extern from "Core/DataObjects/ParticleSnapshot.h" namespace "DataObjects":
    cdef cppclass I_ParticleShape:
        pass

    cdef cppclass ParticleSnapshot:
        unsigned int GetParticleCount() const
        const Particle& GetParticle(unsigned int index) except +wex_raise const
        float GetScalar(unsigned int particle, unsigned int scalar) except +wex_raise const
        const Particle* data() const
        const vector[float]& dataScalars(unsigned int scalar) except +wex_raise const


cdef extern from "Core/DataObjects/ParticleTrack.h" namespace "DataObjects":
    cdef cppclass ParticleTrackInfo:
        unsigned int firstSnapshotIndex
        unsigned int firstParticleIndex
        unsigned int particleCount


cdef extern from "Core/DataObjects/ParticleFieldMemoryManager.h" namespace "DataObjects":
    cdef cppclass ParticleFieldMemoryManager:
        unsigned int RawSnapshotCount() const
        bool IsMemoryManagerUsed() const
        bool IsSnapshotLoaded(unsigned int rawIndex) except +wex_raise const
        unsigned int GetMinimalNumberOfLoadedSnapshots() const
        void ClearSnapshot(unsigned int rawIndex) except +wex_raise const
        @staticmethod
        void SetupMemoryManagerLimit(unsigned int megabytes, unsigned int minimalPerField) except +wex_raise
        @staticmethod
        void DisableMemoryManager() except +wex_raise
        @staticmethod
        bool IsMemoryManagerActive()
        @staticmethod
        unsigned long long GetMemoryUsage()


cdef extern from "Core/DataObjects/ParticleField.h" namespace "DataObjects":
    cdef cppclass ParticleField:
        ParticleField(unsigned int blockCount, unsigned int snapshotsPerBlock,
                      unsigned int scalarCount) except +wex_raise
        unsigned int BlockCount() const
        unsigned int SnapshotsPerBlockCount() const
        unsigned int ScalarsCount() const
        uint64_t TrackCount() const
        const ParticleSnapshot& GetSnapshot(unsigned int blockIndex, unsigned int indexInBlock) except +wex_raise const
        double GetSnapshotTime(unsigned int blockIndex, unsigned int indexInBlock) except +wex_raise const
        void SetSnapshotTime(unsigned int blockIndex, unsigned int indexInBlock, double seconds) except +wex_raise
        uint64_t CreateTrack(unsigned int blockIndex, unsigned int indexInBlock) except +wex_raise
        unsigned int AppendParticleToTrack(uint64_t trackId, const Particle& particle,
                                           const vector[float]& scalars) except +wex_raise
        unsigned int AppendParticleToSnapshot(unsigned int blockIndex, unsigned int indexInBlock,
                                              const Particle& particle, const vector[float]& scalars) except +wex_raise
        vector[ParticleTrackInfo] GetTrackInfo() except +wex_raise const
        const BoundingBoxT[double]& GetMeasurementVolumeBounds() const
        void SetMeasurementVolumeBounds(const BoundingBoxT[double]& bounds) except +wex_raise
        void ActivateMemoryForScalarsAndShapes() except +wex_raise const
        const ParticleFieldMemoryManager& GetParticleFieldMemory() const

        LinearScale m_scaleX
        LinearScale m_scaleY
        LinearScale m_scaleZ
        LinearScale m_scaleI
        vector[LinearScale] m_scalarScales
        vector[QString] m_scalarNames
        AttributesContainer m_attributes
        vector[AttributesContainer] m_blockAttributes


cdef extern from "Core/Sets/C_ParticleFieldSet.h" namespace "SetApi":
    cdef cppclass C_ParticleFieldSet:
        @staticmethod
        void Store(const QString& path, const ParticleField& field,
                   unsigned long long maxSnapshotFileSize) except +wex_raise
        @staticmethod
        void AppendGlobalAttributes(const QString& path, Attributes& attributes) except +wex_raise
        shared_ptr[ParticleField] LoadParticleField(const I_ActivityControl& control,
                                                    I_ActivityFeedback* feedback) except +wex_raise
        void Close() except +wex_raise


# Sets and multi sets through the set factory.

cdef extern from "Core/Sets/I_Set.h" namespace "SetApi":
    cdef cppclass I_Set:
        QString GetTypeIdentifier() except +wex_raise const
        QString GetPath() except +wex_raise const
        QString GetTitle() except +wex_raise const
        bool IsOpen() except +wex_raise const
        void AppendBuffer(const I_Buffer* buffer) except +wex_raise
        unsigned int getSize() except +wex_raise const
        void Close() except +wex_raise


cdef extern from "Core/Sets/I_MultiSet.h" namespace "SetApi":
    cdef cppclass I_MultiSet:
        unsigned int GetSubSetCount() except +wex_raise const
        shared_ptr[I_Set] GetSubSetAt(unsigned int index) except +wex_raise const


cdef extern from "Core/Sets/C_SetFactory.h" namespace "SetApi":
    cdef cppclass C_SetFactory:
        @staticmethod
        C_SetFactory& Instance() except +wex_raise
        shared_ptr[I_Set] Open(const QString& path, bool addToCache) except +wex_raise
        shared_ptr[I_Set] Create(const QString& path, const QString& identifier, bool addToCache) except +wex_raise
        shared_ptr[I_Set] CreateOrThrow(const QString& path, const QString& identifier,
                                        bool addToCache) except +wex_raise


cdef extern from "Buffer2File.IM7/Bitmap/B2FIOHelpers.h" namespace "Wexbase":
    int DummyForExportedFunction()


cdef extern from "Utils/QCoreApplicationForBoostTest.h" namespace "Hn":
    cdef cppclass QCoreApplicationForBoostTest:
        pass


cdef extern from "src/ondrek/io/SetBridge.h" namespace "Ondrek":
    I_MultiSet* as_multi_set "Ondrek::asMultiSet"(const shared_ptr[I_Set]& set) except +wex_raise
    I_Buffer* load_set_buffer "Ondrek::loadBuffer"(const I_Set& set, unsigned int index) except +wex_raise
    unsigned int buffer_index_count "Ondrek::bufferIndexCount"(const I_Set& set) except +wex_raise
    QCoreApplicationForBoostTest* make_application_if_missing "Ondrek::makeApplicationIfMissing"() except +wex_raise
    bool has_application "Ondrek::hasApplication"()
    void set_pack_types "Ondrek::setPackTypes"(I_Set& set, int packType) except +wex_raise
    string append_refusal "Ondrek::appendRefusal"(const I_Set& set, const I_Buffer& buffer, int kind,
                                                  bool& typeError) except +wex_raise
    void forget_set "Ondrek::forgetSet"(const QString& path) except +wex_raise
    vector[string] own_entries_of_set "Ondrek::ownEntriesOfSet"(const QString& path,
                                                                vector[string]& folders) except +wex_raise
    int set_name_refusal "Ondrek::setNameRefusal"(const QString& name, string& reason,
                                                  bool creating) except +wex_raise
    string real_set_path "Ondrek::realSetPath"(const QString& path) except +wex_raise
    bool holds_no_set_parameters "Ondrek::holdsNoSetParameters"(const QString& file) except +wex_raise


cdef extern from "Core/Sets/SetStagedCreate.h" namespace "SetApi":
    void name_staged_parameter_file "SetApi::NameStagedParameterFile"(const QString& written,
                                                                      const QString& setFile) except +wex_raise


cdef extern from "Core/Sets/SetReplace.h" namespace "SetApi":
    cdef cppclass SetReplaceLock:
        bool acquire(bool wait) except +wex_raise
        void release()
    bool set_lock_held_by_this_thread "SetApi::SetLockHeldByThisThread"(const QString& setFolder) except +wex_raise
    # The hooks of set.pyx catch every error themselves (they never leave one set).
    ctypedef void (*SetReplaceStepHook)(int step) except *
    void settle_set_replacements "SetApi::SettleSetReplacements"(const QString& setFolder) except +wex_raise
    void settle_set_before_reading "SetApi::SettleSetBeforeReading"(const QString& setFolder) except +wex_raise
    bool look_again_after_set_change "SetApi::LookAgainAfterSetChange"(const QString& name, int attempt) nogil
    void move_set_into_place "SetApi::MoveSetIntoPlace"(const QString& work, const QString& setFolder) \
        except +wex_raise
    void remove_set_staging "SetApi::RemoveSetStaging"(const QString& work)
    void set_set_replace_step_hook "SetApi::SetSetReplaceStepHook"(SetReplaceStepHook hook)


cdef extern from "<exception>" namespace "std":
    cdef cppclass exception_ptr "std::exception_ptr":
        exception_ptr()


cdef extern from "Core/Sets/SetDoor.h" namespace "SetApi":
    cdef cppclass SetDoor:
        pass


cdef extern from "src/ondrek/io/SetBridge.h" namespace "Ondrek":
    cdef enum PyDoorCall "Ondrek::PyDoorCall":
        PY_DOOR_WRITE_SET "Ondrek::PyDoorWriteSet"
        PY_DOOR_APPEND_TO_SET "Ondrek::PyDoorAppendToSet"
        PY_DOOR_READ_SET "Ondrek::PyDoorReadSet"
        PY_DOOR_IS_MULTI_SET "Ondrek::PyDoorIsMultiSet"
        PY_DOOR_OTHER "Ondrek::PyDoorOther"
        PY_DOOR_SCRIBE "Ondrek::PyDoorScribe"
        PY_DOOR_LECTOR "Ondrek::PyDoorLector"
    SetDoor* new_set_door_without_python "Ondrek::newSetDoorWithoutPython"(
        int call, const QString& path, bool change, exception_ptr& error) nogil
    SetDoor* try_set_door_without_python "Ondrek::trySetDoorWithoutPython"(
        int call, const QString& path, bool change, bool& busy, exception_ptr& error) nogil
    int own_file_kind "Ondrek::ownFileKind"(const QString& file, string& set_) except +wex_raise
    bool acquire_set_lock_without_python "Ondrek::acquireSetLockWithoutPython"(
        SetReplaceLock& lock, bool wait, exception_ptr& error) nogil
    void rethrow_if "Ondrek::rethrowIf"(const exception_ptr& error) except +wex_raise
    shared_ptr[I_Set] open_set_without_python "Ondrek::openSetWithoutPython"(
        const QString& path, exception_ptr& error) nogil
    SetReplaceLock* new_set_replace_lock "Ondrek::newSetReplaceLock"(const QString& setFolder) except +wex_raise
    string staging_folder_of_set "Ondrek::stagingFolderOfSet"(const QString& setFolder) except +wex_raise
    string set_of_file "Ondrek::setOfFile"(const QString& file) except +wex_raise
    string staged_set_path "Ondrek::stagedSetPath"(const QString& work, const QString& setFolder) \
        except +wex_raise
