#pragma once

// Sizes of a tool's on-screen feedback in image pixels, for zoom factor z.

/// About two screen pixels: the width of dashed outlines.
inline int feedbackWidth(float z)
{
    const float w = 2.0f / z + 0.5f;
    return w > 1.0f ? static_cast<int>(w) : 1;
}

/// About eight screen pixels: the radius of the polygon's closing handle.
inline int handleRadius(float z)
{
    const float r = 8.0f / z + 0.5f;
    return r > 1.0f ? static_cast<int>(r) : 1;
}
