#pragma once
// The image I/O unit's process-wide start-up and shut-down, run by the image
// library's start-up (step pxsImageIO). The codec side (plug-ins, the
// colour profiles) is reached through imaging/formats, which defines both.

namespace vindral {

// Sets the unit's settings to their start values: the LZW coders, the
// temporary folder, the URL client, the row colour converter, colour
// management off, an empty plug-in list, the quantiser choice, buffered reads
// absolute. The CMYK conversions keep the choice of UseCMYKProfiles (the
// plain formulas unless the application turns the profiles on). The format
// registry is built on its first use.
void InitializeImageIO();
// Frees the colour profiles, unloads the plug-ins, frees the format
// registry and releases the URL client.
void FinalizeImageIO();

}  // namespace vindral
