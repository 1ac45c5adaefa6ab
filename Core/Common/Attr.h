/*
 * Gives code that reads or writes attributes one shared constant for each key, so that the texts
 * need not be repeated as literals. A Name converts implicitly to QString or std::string, which
 * lets the same constant index a store keyed by either type; both conversions hand out references
 * to members, without a copy. operator+ makes a longer key from a prefix. The constants are
 * declared here and defined in Attr.cpp, where the texts stand; an identifier and its text may
 * differ in case, dots, underscores or whole words.
 */
#pragma once

#include "Core/Common/WexbaseExport.h"

#include <QString>

#include <ostream>
#include <string>

//! Keys of the well-known attributes of buffers, frames, data objects and sets.
//! The key texts are stored in files together with the attributes they name,
//! so each text must stay exactly as it is, odd spellings included.
namespace Attr
{
//! One attribute key, held both as Qt text and as its Latin-1 bytes, so that
//! stores keyed by either string type can use it without converting on access.
class WEXBASE_EXPORT Name
{
public:
    //! Keeps the key (sharing the Qt string's data) and computes its Latin-1 form
    //! once: characters outside Latin-1 become '?', and the bytes end at the first NUL.
    explicit Name(const QString& key);

    // Implicit, so a Name can be passed where a const QString& is expected. The reference points
    // into this object: with a temporary, as returned by operator+, it is valid only until the end
    // of the full expression, so keep the Name or copy the string.
    operator const QString&() const { return m_key; }
    // With both conversions present, calling a function overloaded for QString and std::string is
    // ambiguous for a Name; cast to the wanted reference type there.
    operator const std::string&() const { return m_latin1; }

    //! The Latin-1 key, NUL-terminated.
    const char* c_str() const { return m_latin1.c_str(); }

    //! A key made of this key followed by the suffix, without separator.
    Name operator+(const QString& suffix) const;

private:
    // The full key, from which the Latin-1 form derives. For the constants its characters lie in
    // the library's static data, so copies of the string must not be used after the library is
    // unloaded.
    QString m_key;
    // Can lose information: two keys that differ only in characters outside Latin-1 get equal
    // bytes, as a lone Greek and a lone Cyrillic letter both become "?". Compare the Qt texts
    // where such keys may occur.
    std::string m_latin1;
};

//! Writes the Latin-1 key (up to its first NUL) and nothing else.
WEXBASE_EXPORT std::ostream& operator<<(std::ostream& stream, const Name& name);

// extern is needed because a const object at namespace scope otherwise has internal linkage. A new
// key takes a declaration here and a definition in Attr.cpp, which must include this header so
// that the definition gets external linkage too. The values exist only at run time, so they cannot
// serve in constant expressions.
extern WEXBASE_EXPORT const Name loadFile;
extern WEXBASE_EXPORT const Name loadSet;
extern WEXBASE_EXPORT const Name loadSetIndex;
extern WEXBASE_EXPORT const Name loadSetType;
extern WEXBASE_EXPORT const Name loadPlanePlane;
extern WEXBASE_EXPORT const Name loadPlaneFrame;
extern WEXBASE_EXPORT const Name sourceSet;
extern WEXBASE_EXPORT const Name sourceSetIndex;
extern WEXBASE_EXPORT const Name sourceFile;
extern WEXBASE_EXPORT const Name sourceFileExp;
extern WEXBASE_EXPORT const Name sourceFileFix;
extern WEXBASE_EXPORT const Name sourceFileFixPlane;
extern WEXBASE_EXPORT const Name sourceFileFixFrame;
extern WEXBASE_EXPORT const Name multiSetProcessedAsSingleSet;
extern WEXBASE_EXPORT const Name multiSetProcessedAsSingleSetIndex;
extern WEXBASE_EXPORT const Name pathValueTime;
extern WEXBASE_EXPORT const Name pathValueDate;
// The beginning of a key: the texts of pathValueTime and pathValueDate start with it, and
// operator+ can append another ending.
extern WEXBASE_EXPORT const Name pathValuePrefix;
extern WEXBASE_EXPORT const Name bufferScaleF;
extern WEXBASE_EXPORT const Name frameScale;
extern WEXBASE_EXPORT const Name deprecatedFrameScale;
extern WEXBASE_EXPORT const Name timestamp;
extern WEXBASE_EXPORT const Name headerPackType;
extern WEXBASE_EXPORT const Name headerSize;
extern WEXBASE_EXPORT const Name headerFrameTable;
extern WEXBASE_EXPORT const Name headerMinimalVersion;
extern WEXBASE_EXPORT const Name rgbFrame;
extern WEXBASE_EXPORT const Name zentuVersion;
extern WEXBASE_EXPORT const Name hnreaderVersion;
extern WEXBASE_EXPORT const Name comment;
extern WEXBASE_EXPORT const Name date;
extern WEXBASE_EXPORT const Name time;
extern WEXBASE_EXPORT const Name title;
extern WEXBASE_EXPORT const Name displayReplaceByZero;
//! Frame attribute of the buffer-file reader: the index of a frame's first extra component.
extern WEXBASE_EXPORT const Name componentIndex;
extern WEXBASE_EXPORT const Name overlay;
extern WEXBASE_EXPORT const Name preferredDisplayMode;
// The text is "NewPlot", so searching stored attributes for the identifier finds nothing.
extern WEXBASE_EXPORT const Name strainPlot;
extern WEXBASE_EXPORT const Name viewWinType;
extern WEXBASE_EXPORT const Name viewPlotMode;
extern WEXBASE_EXPORT const Name winparImageOffset;
extern WEXBASE_EXPORT const Name spreadsheetColumnNames;
extern WEXBASE_EXPORT const Name testOfProjectDependendDescription;
extern WEXBASE_EXPORT const Name shiftCorrectionMode;
extern WEXBASE_EXPORT const Name correlationAlgorithm;
extern WEXBASE_EXPORT const Name pixelInterpolationMode;
extern WEXBASE_EXPORT const Name vectorInterpolationMode;
extern WEXBASE_EXPORT const Name platform;
extern WEXBASE_EXPORT const Name multiPassSmoothingMode;
extern WEXBASE_EXPORT const Name avgCorrValue;
extern WEXBASE_EXPORT const Name spatialResolutionX;
extern WEXBASE_EXPORT const Name spatialResolutionY;
extern WEXBASE_EXPORT const Name correlationBetweenVectorsValues;
extern WEXBASE_EXPORT const Name vectorGridSpacing;
extern WEXBASE_EXPORT const Name vectorScale;
extern WEXBASE_EXPORT const Name avgIterations;
extern WEXBASE_EXPORT const Name cellSizeOrientation;
extern WEXBASE_EXPORT const Name pivCalculationTime;
extern WEXBASE_EXPORT const Name correlationMode;
extern WEXBASE_EXPORT const Name correctionMode;
extern WEXBASE_EXPORT const Name interrogationWindowSize;
extern WEXBASE_EXPORT const Name avgSurfaceReconstructionError;
extern WEXBASE_EXPORT const Name positionZ;
extern WEXBASE_EXPORT const Name subsetSize;
extern WEXBASE_EXPORT const Name tomoVolumeSubSetName;
extern WEXBASE_EXPORT const Name peakTriangulation3D_fMaxTriangulationError;
extern WEXBASE_EXPORT const Name peakTriangulation3D_fXMinMm;
extern WEXBASE_EXPORT const Name peakTriangulation3D_fXMaxMm;
extern WEXBASE_EXPORT const Name peakTriangulation3D_fYMinMm;
extern WEXBASE_EXPORT const Name peakTriangulation3D_fYMaxMm;
extern WEXBASE_EXPORT const Name peakTriangulation3D_fZMaxMm;
extern WEXBASE_EXPORT const Name gridX;
extern WEXBASE_EXPORT const Name gridY;
extern WEXBASE_EXPORT const Name gridZ;
extern WEXBASE_EXPORT const Name isMappedToFrontSide;
extern WEXBASE_EXPORT const Name directionLOS;
extern WEXBASE_EXPORT const Name processedByHost;
extern WEXBASE_EXPORT const Name dispatchingSlave;
extern WEXBASE_EXPORT const Name acqTimeSeries;
extern WEXBASE_EXPORT const Name acqTime;
// The text is "AcqTime", while acqTime is "Acq.Time". The dot alone tells them apart, so swapping
// the constants compiles but names a different attribute.
extern WEXBASE_EXPORT const Name acqTimeDeprecated;
extern WEXBASE_EXPORT const Name acqCycle;
extern WEXBASE_EXPORT const Name acqCycleLength;
extern WEXBASE_EXPORT const Name acqPhase;
extern WEXBASE_EXPORT const Name acqTimeToTrigger;
extern WEXBASE_EXPORT const Name acqInputSpeedSelect;
extern WEXBASE_EXPORT const Name acqInputStartTrigger;
extern WEXBASE_EXPORT const Name acqStatusRecordPost;
extern WEXBASE_EXPORT const Name acqAttributesTransformed;
extern WEXBASE_EXPORT const Name acqCompoundId;
extern WEXBASE_EXPORT const Name acqImageRate;
extern WEXBASE_EXPORT const Name frameDt;
extern WEXBASE_EXPORT const Name cameraMaxIntensity;
extern WEXBASE_EXPORT const Name cameraLabel;
extern WEXBASE_EXPORT const Name cameraName;
extern WEXBASE_EXPORT const Name cameraId;
extern WEXBASE_EXPORT const Name cameraIndex;
extern WEXBASE_EXPORT const Name cameraPixelSize;
extern WEXBASE_EXPORT const Name cameraExposureTime;
// Width and height are stored as "CameraMaxNx" and "CameraMaxNy", without the "Acq.Camera."
// beginning that cameraId and cameraNoise have.
extern WEXBASE_EXPORT const Name cameraSensorWidth;
extern WEXBASE_EXPORT const Name cameraSensorHeight;
extern WEXBASE_EXPORT const Name cameraNoise;
extern WEXBASE_EXPORT const Name cameraNoiseUnit;
extern WEXBASE_EXPORT const Name cameraConversionFactor;
extern WEXBASE_EXPORT const Name cameraConversionFactorUnit;
extern WEXBASE_EXPORT const Name cameraSpectrum;
// The text is "AOIused", its words in the reverse order of the identifier.
extern WEXBASE_EXPORT const Name cameraUsedAoi;
extern WEXBASE_EXPORT const Name deviceTime;
extern WEXBASE_EXPORT const Name metavisionEventOverflow;
extern WEXBASE_EXPORT const Name metavisionEventCount;
extern WEXBASE_EXPORT const Name metavisionRealEventCount;
extern WEXBASE_EXPORT const Name metavisionEventFillLevel;
extern WEXBASE_EXPORT const Name metavisionReadyByTrigger;
extern WEXBASE_EXPORT const Name infratecCalibration;
extern WEXBASE_EXPORT const Name infratecEnvTemperature;
extern WEXBASE_EXPORT const Name infratecPathTemperature;
extern WEXBASE_EXPORT const Name infratecEmmissivity;
extern WEXBASE_EXPORT const Name infratecTransmission;
extern WEXBASE_EXPORT const Name referenceExposureTime;
extern WEXBASE_EXPORT const Name signalName;
extern WEXBASE_EXPORT const Name signalLabel;
extern WEXBASE_EXPORT const Name frequency;
extern WEXBASE_EXPORT const Name theta;
extern WEXBASE_EXPORT const Name frameRotation;
extern WEXBASE_EXPORT const Name frameProcessing;
extern WEXBASE_EXPORT const Name realFrameSize;
} // namespace Attr
