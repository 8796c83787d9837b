#pragma once

#include <QString>

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

namespace tessaly {

/**
 * @brief libjpeg's errors and warnings as this program takes them.
 *
 * A fatal error jumps back (longjmp) to @c jump, set by the step that called
 * the library: such a step keeps no object with a destructor in its frame.
 * Every warning is counted in @c pub.num_warnings; those that mean the data
 * was cut short or corrupt, and parts of the picture made up, also in
 * @c damage, the first of them kept as text. Warnings about a header's
 * extras (an unknown JFIF revision or colour transform, a broken ICC marker,
 * data after the picture) leave the picture whole. Nothing is printed.
 */
struct JpegErrors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    int damage = 0;
    char firstDamage[JMSG_LENGTH_MAX] = {};
};

/// Sets @p errors up as JpegErrors describes; before a codec is given it.
void setUpJpegErrors(JpegErrors& errors);

/// The text of the error or warning @p cinfo reported last.
QString jpegMessage(j_common_ptr cinfo);

} // namespace tessaly
