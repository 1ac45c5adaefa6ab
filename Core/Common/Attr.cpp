/*
 * Defines the attribute keys as global Name objects, each pairing the Qt text of a key with its
 * Latin-1 bytes. Both forms are computed once at construction; the conversions, c_str() and
 * operator<< then only read them. The constants need dynamic initialisation: within this file they
 * are built from top to bottom, but their order against globals in other source files of the same
 * library is unspecified, so such a global must not read a key while it is being constructed.
 */
#include "Core/Common/Attr.h"

#include "Utils/StringConversion.h"

namespace Attr
{
// Both members are built from the parameter, not from each other, so their order of declaration
// does not matter here. An ASCII key such as "Acq.Time" has the same eight characters in both
// forms.
Name::Name(const QString& key) : m_key(key), m_latin1(Hn::toStdString(key)) {}

// Joins the Qt texts and runs the constructor again, so the Latin-1 bytes are derived from the
// whole new key. Adding "Time" to pathValuePrefix gives "ExpPathValue_Time", the same key as
// pathValueTime. Each call builds and converts a new string, so a loop does better to keep the
// result.
Name Name::operator+(const QString& suffix) const
{
    return Name(m_key + suffix);
}

// Needed because the standard inserter for std::string is a template, which cannot be deduced
// through a conversion operator. write() is unformatted output: a width or fill set on the stream
// is not applied to the key, and a pending std::setw stays in force for the next formatted item.
std::ostream& operator<<(std::ostream& stream, const Name& name)
{
    // The type of the reference selects the std::string conversion, and no bytes are copied.
    const std::string& bytes = name;
    return stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Built in this order when the library is loaded; QStringLiteral keeps each
// key in the library's static data, so no constant allocates for its Qt form.
const Name loadFile(QStringLiteral("LoadFile"));
const Name loadSet(QStringLiteral("LoadSet"));
// Begins with the full text of loadSet, as loadSetType does, so code that looks for loadSet must
// compare whole keys, not just beginnings.
const Name loadSetIndex(QStringLiteral("LoadSetIndex"));
const Name loadSetType(QStringLiteral("LoadSetType"));
const Name loadPlanePlane(QStringLiteral("LoadPlane_Plane"));
const Name loadPlaneFrame(QStringLiteral("LoadPlane_Frame"));
const Name sourceSet(QStringLiteral("SourceSet"));
const Name sourceSetIndex(QStringLiteral("SourceSetIndex"));
const Name sourceFile(QStringLiteral("SourceFile"));
const Name sourceFileExp(QStringLiteral("SourceFileExp"));
const Name sourceFileFix(QStringLiteral("SourceFileFix"));
const Name sourceFileFixPlane(QStringLiteral("SourceFileFixPlane"));
const Name sourceFileFixFrame(QStringLiteral("SourceFileFixFrame"));
const Name multiSetProcessedAsSingleSet(QStringLiteral("MultiSetProcessedAsSingleSet"));
const Name multiSetProcessedAsSingleSetIndex(QStringLiteral("MultiSetProcessedAsSingleSetIndex"));
const Name pathValueTime(QStringLiteral("ExpPathValue_Time"));
const Name pathValueDate(QStringLiteral("ExpPathValue_Date"));
const Name pathValuePrefix(QStringLiteral("ExpPathValue_"));
const Name bufferScaleF(QStringLiteral("Buffer.ScaleF"));
const Name frameScale(QStringLiteral("FrameScale"));
// Only the leading underscore separates this text from that of frameScale. They are two different
// keys, and finding an attribute under one says nothing about the other.
const Name deprecatedFrameScale(QStringLiteral("_FrameScale"));
const Name timestamp(QStringLiteral("Timestamp"));
// The leading underscore is part of the text here and in the header, version, comment, date, time
// and title keys that follow; rgbFrame among them has none.
const Name headerPackType(QStringLiteral("_Header_PackType"));
const Name headerSize(QStringLiteral("_Header_Size"));
const Name headerFrameTable(QStringLiteral("_Header_FrameTable"));
const Name headerMinimalVersion(QStringLiteral("_Header_MinimalVersion"));
const Name rgbFrame(QStringLiteral("RGBFrame"));
const Name zentuVersion(QStringLiteral("_ZentuVersion"));
const Name hnreaderVersion(QStringLiteral("_hnreaderVersion"));
const Name comment(QStringLiteral("_Comment"));
const Name date(QStringLiteral("_Date"));
const Name time(QStringLiteral("_Time"));
const Name title(QStringLiteral("_Title"));
const Name displayReplaceByZero(QStringLiteral("DisplayReplaceByZero"));
// Written in capitals, unlike the other keys. QString and std::string compare case-sensitively, so
// "ComponentIndex" would not match.
const Name componentIndex(QStringLiteral("COMPONENT_INDEX"));
const Name overlay(QStringLiteral("Overlay"));
const Name preferredDisplayMode(QStringLiteral("PreferredDisplayMode"));
const Name strainPlot(QStringLiteral("NewPlot"));
const Name viewWinType(QStringLiteral("ViewWinType"));
const Name viewPlotMode(QStringLiteral("ViewPlotMode"));
const Name winparImageOffset(QStringLiteral("WinparImageOffset"));
const Name spreadsheetColumnNames(QStringLiteral("SpreadsheetColumnNames"));
// The spelling "Dependend" belongs to the stored key; changing it would stop existing attributes
// from being found.
const Name testOfProjectDependendDescription(QStringLiteral("TestOfProjectDependendDescription"));
const Name shiftCorrectionMode(QStringLiteral("ShiftCorrectionMode"));
const Name correlationAlgorithm(QStringLiteral("CorrelationAlgorithm"));
const Name pixelInterpolationMode(QStringLiteral("PixelInterpolationMode"));
const Name vectorInterpolationMode(QStringLiteral("VectorInterpolationMode"));
const Name platform(QStringLiteral("Platform"));
const Name multiPassSmoothingMode(QStringLiteral("MultiPassSmoothingMode"));
const Name avgCorrValue(QStringLiteral("AvgCorrValue"));
const Name spatialResolutionX(QStringLiteral("SpatialResolutionX"));
const Name spatialResolutionY(QStringLiteral("SpatialResolutionY"));
const Name correlationBetweenVectorsValues(QStringLiteral("CorrelationBetweenVectorsValues"));
const Name vectorGridSpacing(QStringLiteral("VectorGridSpacing"));
const Name vectorScale(QStringLiteral("VectorScale"));
const Name avgIterations(QStringLiteral("AvgIterations"));
const Name cellSizeOrientation(QStringLiteral("CellSizeOrientation"));
const Name pivCalculationTime(QStringLiteral("PivCalculationTime"));
const Name correlationMode(QStringLiteral("CorrelationMode"));
const Name correctionMode(QStringLiteral("CorrectionMode"));
const Name interrogationWindowSize(QStringLiteral("InterrogationWindowSize"));
const Name avgSurfaceReconstructionError(QStringLiteral("AvgSurfaceReconstructionError"));
const Name positionZ(QStringLiteral("PositionZ"));
const Name subsetSize(QStringLiteral("SubsetSize"));
const Name tomoVolumeSubSetName(QStringLiteral("TomoVolumeSubSetName"));
// A C++ identifier cannot start with a digit, so the text's "3DPeakTriangulation" appears as
// peakTriangulation3D in the six names of this group.
const Name peakTriangulation3D_fMaxTriangulationError(QStringLiteral("3DPeakTriangulation_fMaxTriangulationError"));
const Name peakTriangulation3D_fXMinMm(QStringLiteral("3DPeakTriangulation_fXMinMm"));
const Name peakTriangulation3D_fXMaxMm(QStringLiteral("3DPeakTriangulation_fXMaxMm"));
const Name peakTriangulation3D_fYMinMm(QStringLiteral("3DPeakTriangulation_fYMinMm"));
const Name peakTriangulation3D_fYMaxMm(QStringLiteral("3DPeakTriangulation_fYMaxMm"));
// X and Y have a lower and an upper key; for Z there is only this upper one.
const Name peakTriangulation3D_fZMaxMm(QStringLiteral("3DPeakTriangulation_fZMaxMm"));
const Name gridX(QStringLiteral("GridX"));
const Name gridY(QStringLiteral("GridY"));
const Name gridZ(QStringLiteral("GridZ"));
const Name isMappedToFrontSide(QStringLiteral("IsMappedToFrontSide"));
const Name directionLOS(QStringLiteral("DirectionLOS"));
const Name processedByHost(QStringLiteral("ProcessedByHost"));
const Name dispatchingSlave(QStringLiteral("DispatchingSlave"));
const Name acqTimeSeries(QStringLiteral("AcqTimeSeries"));
const Name acqTime(QStringLiteral("Acq.Time"));
const Name acqTimeDeprecated(QStringLiteral("AcqTime"));
// No dot after "Acq", though the next key, "Acq.CycleLength", has one. The keys of this group mix
// both forms, so a text cannot be guessed from the identifier.
const Name acqCycle(QStringLiteral("AcqCycle"));
const Name acqCycleLength(QStringLiteral("Acq.CycleLength"));
const Name acqPhase(QStringLiteral("AcqPhase"));
const Name acqTimeToTrigger(QStringLiteral("Acq.TimeToTrigger"));
const Name acqInputSpeedSelect(QStringLiteral("Acq.Input.SpeedSelect"));
const Name acqInputStartTrigger(QStringLiteral("Acq.Input.StartTrigger"));
const Name acqStatusRecordPost(QStringLiteral("Acq.Status.RecordPost"));
const Name acqAttributesTransformed(QStringLiteral("Acq.AttributesTransformed"));
const Name acqCompoundId(QStringLiteral("Acq.Compound.ID"));
const Name acqImageRate(QStringLiteral("Acq.ConfiguredImageRate"));
const Name frameDt(QStringLiteral("FrameDt"));
const Name cameraMaxIntensity(QStringLiteral("CameraMaxIntensity"));
const Name cameraLabel(QStringLiteral("Acq.Camera.Label"));
const Name cameraName(QStringLiteral("CameraName"));
const Name cameraId(QStringLiteral("Acq.Camera.ID"));
const Name cameraIndex(QStringLiteral("Acq.Camera.Index"));
const Name cameraPixelSize(QStringLiteral("CamPixelSize"));
const Name cameraExposureTime(QStringLiteral("CCDExposureTime"));
const Name cameraSensorWidth(QStringLiteral("CameraMaxNx"));
const Name cameraSensorHeight(QStringLiteral("CameraMaxNy"));
const Name cameraNoise(QStringLiteral("Acq.Camera.Noise"));
// Equals cameraNoise with ".Unit" added; cameraConversionFactorUnit extends cameraConversionFactor
// in the same way.
const Name cameraNoiseUnit(QStringLiteral("Acq.Camera.Noise.Unit"));
const Name cameraConversionFactor(QStringLiteral("Acq.Camera.ConversionFactor"));
const Name cameraConversionFactorUnit(QStringLiteral("Acq.Camera.ConversionFactor.Unit"));
const Name cameraSpectrum(QStringLiteral("Acq.Camera.Spectrum"));
const Name cameraUsedAoi(QStringLiteral("AOIused"));
const Name deviceTime(QStringLiteral("DeviceTime"));
const Name metavisionEventOverflow(QStringLiteral("Acq.Camera.Metavision.EventOverflow"));
const Name metavisionEventCount(QStringLiteral("Acq.Camera.Metavision.EventCount"));
const Name metavisionRealEventCount(QStringLiteral("Acq.Camera.Metavision.RealEventCount"));
const Name metavisionEventFillLevel(QStringLiteral("Acq.Camera.Metavision.EventDataFillLevel"));
const Name metavisionReadyByTrigger(QStringLiteral("Acq.Camera.Metavision.ReadyByTrigger"));
const Name infratecCalibration(QStringLiteral("Acq.Camera.Infratec.Calibration"));
const Name infratecEnvTemperature(QStringLiteral("Acq.Camera.Infratec.EnvTemp"));
const Name infratecPathTemperature(QStringLiteral("Acq.Camera.Infratec.PathTemp"));
// The doubled m is part of the stored text and must stay.
const Name infratecEmmissivity(QStringLiteral("Acq.Camera.Infratec.Emmissivity"));
const Name infratecTransmission(QStringLiteral("Acq.Camera.Infratec.Transmission"));
const Name referenceExposureTime(QStringLiteral("ReferenceExposureTime"));
const Name signalName(QStringLiteral("Signal"));
const Name signalLabel(QStringLiteral("Signal_Label"));
// This key and theta start in lower case, unlike their neighbours.
const Name frequency(QStringLiteral("frequency"));
const Name theta(QStringLiteral("theta"));
const Name frameRotation(QStringLiteral("FrameRotation"));
const Name frameProcessing(QStringLiteral("FrameProcessing"));
const Name realFrameSize(QStringLiteral("RealFrameSize"));
} // namespace Attr
