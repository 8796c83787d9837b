#include "app/jpegerrors.h"

#include <jerror.h>

namespace tessaly {

namespace {

void exitOnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

bool warnsOfDamage(int code)
{
    return code != JWRN_ADOBE_XFORM && code != JWRN_JFIF_MAJOR && code != JWRN_BOGUS_ICC
        && code != JWRN_TOO_MUCH_DATA;
}

// Replaces libjpeg's default, which prints the first warning to standard
// error: warnings are counted, and trace messages (level 0 and up) dropped.
void noteMessage(j_common_ptr cinfo, int level)
{
    if (level >= 0)
        return;
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    ++errors->pub.num_warnings;
    if (warnsOfDamage(errors->pub.msg_code) && errors->damage++ == 0)
        errors->pub.format_message(cinfo, errors->firstDamage);
}

void dropMessage(j_common_ptr) {}

} // namespace

void setUpJpegErrors(JpegErrors& errors)
{
    jpeg_std_error(&errors.pub);
    errors.pub.error_exit = exitOnError;
    errors.pub.emit_message = noteMessage;
    errors.pub.output_message = dropMessage;
    errors.damage = 0;
    errors.firstDamage[0] = '\0';
}

QString jpegMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    return QString::fromLocal8Bit(text);
}

} // namespace tessaly
