#include "ui/actiontable.h"

namespace ActionTable {

QIcon icon(const char* name, bool withDisabled)
{
    QIcon result(QStringLiteral(":/img/%1.svg").arg(QLatin1String(name)));
    if (withDisabled)
        result.addFile(QStringLiteral(":/img/%1-disabled.svg").arg(QLatin1String(name)), QSize(),
                       QIcon::Disabled);
    return result;
}

} // namespace ActionTable
