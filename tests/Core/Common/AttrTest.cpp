/*
 * Checks the attribute key constants, each of which holds its text twice: as a QString and as a
 * Latin-1 byte string. A table pins the spelling of the keys, and the tests after it use single
 * keys to check the conversions, the building of keys from a prefix and a suffix, and stream
 * output. The two forms agree for plain ASCII keys but can differ otherwise, since the byte form
 * replaces what Latin-1 lacks and ends at an embedded NUL.
 */
#include "Core/Common/Attr.h"

#include "Utils/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>

namespace
{
// Pairs a constant with its expected spelling. A key changed in only one of the two places makes
// the table test fail, which matters because a renamed key would no longer match what existing
// files contain.
struct KeyCase
{
    // Points at the constant itself, so the test reads the real object and not a copy made for the
    // table.
    const Attr::Name* name;
    const char* key;
};

// Every well-known key, letter for letter as files store it.
const KeyCase keyCases[] = {
    {&Attr::loadFile, "LoadFile"},
    {&Attr::loadSet, "LoadSet"},
    {&Attr::loadSetIndex, "LoadSetIndex"},
    {&Attr::loadSetType, "LoadSetType"},
    {&Attr::loadPlanePlane, "LoadPlane_Plane"},
    {&Attr::loadPlaneFrame, "LoadPlane_Frame"},
    {&Attr::sourceSet, "SourceSet"},
    {&Attr::sourceSetIndex, "SourceSetIndex"},
    {&Attr::sourceFile, "SourceFile"},
    {&Attr::sourceFileExp, "SourceFileExp"},
    {&Attr::sourceFileFix, "SourceFileFix"},
    {&Attr::sourceFileFixPlane, "SourceFileFixPlane"},
    {&Attr::sourceFileFixFrame, "SourceFileFixFrame"},
    {&Attr::multiSetProcessedAsSingleSet, "MultiSetProcessedAsSingleSet"},
    {&Attr::multiSetProcessedAsSingleSetIndex, "MultiSetProcessedAsSingleSetIndex"},
    {&Attr::pathValueTime, "ExpPathValue_Time"},
    {&Attr::pathValueDate, "ExpPathValue_Date"},
    {&Attr::pathValuePrefix, "ExpPathValue_"},
    {&Attr::bufferScaleF, "Buffer.ScaleF"},
    {&Attr::frameScale, "FrameScale"},
    {&Attr::deprecatedFrameScale, "_FrameScale"},
    {&Attr::timestamp, "Timestamp"},
    {&Attr::headerPackType, "_Header_PackType"},
    {&Attr::headerSize, "_Header_Size"},
    {&Attr::headerFrameTable, "_Header_FrameTable"},
    {&Attr::headerMinimalVersion, "_Header_MinimalVersion"},
    {&Attr::rgbFrame, "RGBFrame"},
    {&Attr::zentuVersion, "_ZentuVersion"},
    {&Attr::hnreaderVersion, "_hnreaderVersion"},
    {&Attr::comment, "_Comment"},
    {&Attr::date, "_Date"},
    {&Attr::time, "_Time"},
    {&Attr::title, "_Title"},
    {&Attr::displayReplaceByZero, "DisplayReplaceByZero"},
    {&Attr::overlay, "Overlay"},
    {&Attr::preferredDisplayMode, "PreferredDisplayMode"},
    {&Attr::strainPlot, "NewPlot"},
    {&Attr::viewWinType, "ViewWinType"},
    {&Attr::viewPlotMode, "ViewPlotMode"},
    {&Attr::winparImageOffset, "WinparImageOffset"},
    {&Attr::spreadsheetColumnNames, "SpreadsheetColumnNames"},
    {&Attr::testOfProjectDependendDescription, "TestOfProjectDependendDescription"},
    {&Attr::shiftCorrectionMode, "ShiftCorrectionMode"},
    {&Attr::correlationAlgorithm, "CorrelationAlgorithm"},
    {&Attr::pixelInterpolationMode, "PixelInterpolationMode"},
    {&Attr::vectorInterpolationMode, "VectorInterpolationMode"},
    {&Attr::platform, "Platform"},
    {&Attr::multiPassSmoothingMode, "MultiPassSmoothingMode"},
    {&Attr::avgCorrValue, "AvgCorrValue"},
    {&Attr::spatialResolutionX, "SpatialResolutionX"},
    {&Attr::spatialResolutionY, "SpatialResolutionY"},
    {&Attr::correlationBetweenVectorsValues, "CorrelationBetweenVectorsValues"},
    {&Attr::vectorGridSpacing, "VectorGridSpacing"},
    {&Attr::vectorScale, "VectorScale"},
    {&Attr::avgIterations, "AvgIterations"},
    {&Attr::cellSizeOrientation, "CellSizeOrientation"},
    {&Attr::pivCalculationTime, "PivCalculationTime"},
    {&Attr::correlationMode, "CorrelationMode"},
    {&Attr::correctionMode, "CorrectionMode"},
    {&Attr::interrogationWindowSize, "InterrogationWindowSize"},
    {&Attr::avgSurfaceReconstructionError, "AvgSurfaceReconstructionError"},
    {&Attr::positionZ, "PositionZ"},
    {&Attr::subsetSize, "SubsetSize"},
    {&Attr::tomoVolumeSubSetName, "TomoVolumeSubSetName"},
    {&Attr::peakTriangulation3D_fMaxTriangulationError, "3DPeakTriangulation_fMaxTriangulationError"},
    {&Attr::peakTriangulation3D_fXMinMm, "3DPeakTriangulation_fXMinMm"},
    {&Attr::peakTriangulation3D_fXMaxMm, "3DPeakTriangulation_fXMaxMm"},
    {&Attr::peakTriangulation3D_fYMinMm, "3DPeakTriangulation_fYMinMm"},
    {&Attr::peakTriangulation3D_fYMaxMm, "3DPeakTriangulation_fYMaxMm"},
    {&Attr::peakTriangulation3D_fZMaxMm, "3DPeakTriangulation_fZMaxMm"},
    {&Attr::gridX, "GridX"},
    {&Attr::gridY, "GridY"},
    {&Attr::gridZ, "GridZ"},
    {&Attr::isMappedToFrontSide, "IsMappedToFrontSide"},
    {&Attr::directionLOS, "DirectionLOS"},
    {&Attr::processedByHost, "ProcessedByHost"},
    {&Attr::dispatchingSlave, "DispatchingSlave"},
    {&Attr::acqTimeSeries, "AcqTimeSeries"},
    {&Attr::acqTime, "Acq.Time"},
    {&Attr::acqTimeDeprecated, "AcqTime"},
    {&Attr::acqCycle, "AcqCycle"},
    {&Attr::acqCycleLength, "Acq.CycleLength"},
    {&Attr::acqPhase, "AcqPhase"},
    {&Attr::acqTimeToTrigger, "Acq.TimeToTrigger"},
    {&Attr::acqInputSpeedSelect, "Acq.Input.SpeedSelect"},
    {&Attr::acqInputStartTrigger, "Acq.Input.StartTrigger"},
    {&Attr::acqStatusRecordPost, "Acq.Status.RecordPost"},
    {&Attr::acqAttributesTransformed, "Acq.AttributesTransformed"},
    {&Attr::acqCompoundId, "Acq.Compound.ID"},
    {&Attr::acqImageRate, "Acq.ConfiguredImageRate"},
    {&Attr::frameDt, "FrameDt"},
    {&Attr::cameraMaxIntensity, "CameraMaxIntensity"},
    {&Attr::cameraLabel, "Acq.Camera.Label"},
    {&Attr::cameraName, "CameraName"},
    {&Attr::cameraId, "Acq.Camera.ID"},
    {&Attr::cameraIndex, "Acq.Camera.Index"},
    {&Attr::cameraPixelSize, "CamPixelSize"},
    {&Attr::cameraExposureTime, "CCDExposureTime"},
    {&Attr::cameraSensorWidth, "CameraMaxNx"},
    {&Attr::cameraSensorHeight, "CameraMaxNy"},
    {&Attr::cameraNoise, "Acq.Camera.Noise"},
    {&Attr::cameraNoiseUnit, "Acq.Camera.Noise.Unit"},
    {&Attr::cameraConversionFactor, "Acq.Camera.ConversionFactor"},
    {&Attr::cameraConversionFactorUnit, "Acq.Camera.ConversionFactor.Unit"},
    {&Attr::cameraSpectrum, "Acq.Camera.Spectrum"},
    {&Attr::cameraUsedAoi, "AOIused"},
    {&Attr::deviceTime, "DeviceTime"},
    {&Attr::metavisionEventOverflow, "Acq.Camera.Metavision.EventOverflow"},
    {&Attr::metavisionEventCount, "Acq.Camera.Metavision.EventCount"},
    {&Attr::metavisionRealEventCount, "Acq.Camera.Metavision.RealEventCount"},
    {&Attr::metavisionEventFillLevel, "Acq.Camera.Metavision.EventDataFillLevel"},
    {&Attr::metavisionReadyByTrigger, "Acq.Camera.Metavision.ReadyByTrigger"},
    {&Attr::infratecCalibration, "Acq.Camera.Infratec.Calibration"},
    {&Attr::infratecEnvTemperature, "Acq.Camera.Infratec.EnvTemp"},
    {&Attr::infratecPathTemperature, "Acq.Camera.Infratec.PathTemp"},
    {&Attr::infratecEmmissivity, "Acq.Camera.Infratec.Emmissivity"},
    {&Attr::infratecTransmission, "Acq.Camera.Infratec.Transmission"},
    {&Attr::referenceExposureTime, "ReferenceExposureTime"},
    {&Attr::signalName, "Signal"},
    {&Attr::signalLabel, "Signal_Label"},
    {&Attr::frequency, "frequency"},
    {&Attr::theta, "theta"},
    {&Attr::frameRotation, "FrameRotation"},
    {&Attr::frameProcessing, "FrameProcessing"},
    {&Attr::realFrameSize, "RealFrameSize"},
};

// Walks the table once and compares the QString, the byte string and the C string of every entry
// with the same literal, so the forms cannot drift apart unnoticed.
TEST(AttrName, EveryKeyTextInBothForms)
{
    // Collects the keys already met. Two constants with the same text would address the same
    // attribute, so a second insert of one text has to fail the test.
    std::set<std::string> seen;
    for (const KeyCase& c : keyCases)
    {
        // Each conversion is chosen by the type of the reference it initialises; the constant has
        // no named getter for either form.
        const QString& qt = *c.name;
        const std::string& latin1 = *c.name;
        EXPECT_EQ(qt, QString::fromLatin1(c.key)) << c.key;
        EXPECT_EQ(latin1, c.key);
        EXPECT_STREQ(c.name->c_str(), c.key);
        // The second member of the insert result is false when the text was already in the set.
        EXPECT_TRUE(seen.insert(latin1).second) << "key used twice: " << c.key;
    }
}

// Looks at one key closely: its length, its terminator and the identity of the strings handed out.
TEST(AttrName, ConversionsAndCStr)
{
    const QString& qt = Attr::headerPackType;
    const std::string& latin1 = Attr::headerPackType;
    EXPECT_EQ(qt, QStringLiteral("_Header_PackType"));
    EXPECT_EQ(latin1, "_Header_PackType");
    // Kept as a raw pointer so that it can be compared further down with the pointer taken from
    // the std::string form.
    const char* bytes = Attr::headerPackType.c_str();
    EXPECT_EQ(std::strlen(bytes), 16u);
    // Compares 17 bytes for 16 characters, so the terminating NUL is checked as well.
    EXPECT_EQ(std::memcmp(bytes, "_Header_PackType", 17), 0);
    // The conversions hand out the stored forms, not fresh copies.
    EXPECT_EQ(&static_cast<const std::string&>(Attr::headerPackType), &latin1);
    // Equal addresses show that c_str points into the stored byte string. The pointer therefore
    // needs no copy while the key object lives.
    EXPECT_EQ(static_cast<const std::string&>(Attr::headerPackType).c_str(), bytes);
}

// Adding a suffix to a key gives a new key with both forms built, which is how a family such as
// ExpPathValue_ gets its members.
TEST(AttrName, SuffixBuildsFamilyKeys)
{
    // ExpPathValue_ plus Time has to give the same key as the ready-made constant pathValueTime.
    const Attr::Name time = Attr::pathValuePrefix + QStringLiteral("Time");
    EXPECT_EQ(static_cast<const QString&>(time), static_cast<const QString&>(Attr::pathValueTime));
    EXPECT_EQ(static_cast<const std::string&>(time), "ExpPathValue_Time");
    // An empty suffix is allowed and gives the prefix text again. The temporary key lives until
    // the comparison is done, so its C string may be used here.
    EXPECT_STREQ((Attr::pathValuePrefix + QString()).c_str(), "ExpPathValue_");
    EXPECT_EQ(static_cast<const QString&>(Attr::pathValuePrefix + QString()), QStringLiteral("ExpPathValue_"));
    // The prefix itself is unchanged.
    EXPECT_STREQ(Attr::pathValuePrefix.c_str(), "ExpPathValue_");
    // Non-Latin-1 characters in a suffix become '?' only in the byte form.
    const Attr::Name euro = Attr::signalName + QStringLiteral("\u20ac");
    // The QString form keeps the euro sign, so text that differs only in such characters stays
    // distinct there, while the byte form below can no longer tell it apart.
    EXPECT_EQ(static_cast<const QString&>(euro), QStringLiteral("Signal\u20ac"));
    EXPECT_STREQ(euro.c_str(), "Signal?");
}

// Covers the two inputs for which the forms of one key differ: characters outside Latin-1 and a
// NUL inside the text.
TEST(AttrName, NonLatin1AndEmbeddedNul)
{
    // Two lookalike characters on purpose: U+00B5 is part of Latin-1, U+03BC is not.
    const Attr::Name micro(QStringLiteral("Acq.\u00b5\u03bc"));
    // Four characters of "Acq." and the two that follow, both kept.
    EXPECT_EQ(static_cast<const QString&>(micro).size(), 6);
    // U+00B5 becomes the single byte B5, and U+03BC becomes a question mark.
    EXPECT_EQ(static_cast<const std::string&>(micro), "Acq.\xb5?");

    // The NUL is added as a character of its own, giving a string of 2 + 1 + 2 = 5 characters.
    const QString withNul = QStringLiteral("Ab") + QChar(u'\0') + QStringLiteral("cd");
    const Attr::Name cut(withNul);
    EXPECT_EQ(static_cast<const QString&>(cut), withNul);
    EXPECT_EQ(static_cast<const QString&>(cut).size(), 5);
    // The byte string itself ends before the NUL, not just its C view, so both have the length 2.
    EXPECT_EQ(static_cast<const std::string&>(cut), "Ab");
    EXPECT_STREQ(cut.c_str(), "Ab");
    // Streaming uses the byte form, so the output is cut at the NUL too.
    std::ostringstream out;
    out << cut;
    EXPECT_EQ(out.str(), "Ab");
}

// The output operator adds no quotes, type name or line end, so keys can be joined with other text
// as they are.
TEST(AttrName, StreamWritesKeyOnly)
{
    std::ostringstream out;
    out << Attr::zentuVersion << '|' << Attr::frequency;
    EXPECT_EQ(out.str(), "_ZentuVersion|frequency");
}
} // namespace
