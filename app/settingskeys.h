#pragma once

#include <QLatin1String>

// The keys of the per-user settings store, all in the group "Settings".
namespace SettingsKeys {
inline const QLatin1String Group("Settings");
inline const QLatin1String JpegQuality("JpegQuality");
inline const QLatin1String DestPath("DestPath");
inline const QLatin1String DestBehaviour("DestBehaviour");
inline const QLatin1String MarkerSize("MarkerSize");
inline const QLatin1String AutoAdjustMarkerSize("AutoAdjustMarkerSize");
inline const QLatin1String SampleBrushSize("SampleBrushSize");
inline const QLatin1String Locale("Locale");
inline const QLatin1String Debug("Debug");
inline const QLatin1String MagicWandTolerance("MagicWandTolerance");
inline const QLatin1String ParallelJobs("ParallelJobs");
inline const QLatin1String BlendEdges("BlendEdges");
inline const QLatin1String LivePreview("LivePreview");
inline const QLatin1String MaskOpacity("MaskOpacity");
inline const QLatin1String KeepJpegBlocks("KeepJpegBlocks");
// How the mask is laid on other photos (MaskPlacement::name()), how far the
// object is looked for around its place (0: not), and whether a photo where
// it is not found is filled all the same.
inline const QLatin1String MaskPlacement("MaskPlacement");
inline const QLatin1String LocateRadius("LocateRadius");
inline const QLatin1String FillWhenNotFound("FillWhenNotFound");
inline const QLatin1String KeepReplacedOriginals("KeepReplacedOriginals");
} // namespace SettingsKeys

// The application's identity, under which the settings are stored.
namespace AppIdentity {
inline const QLatin1String Name("Tessaly");
inline const QLatin1String Organisation("Orvane");
} // namespace AppIdentity
