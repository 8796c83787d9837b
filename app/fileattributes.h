#pragma once

#include <QString>

namespace tessaly {

/**
 * @brief Gives the open file @p fd the attributes of the file at @p from:
 * owner and group where permitted, permission bits, extended attributes and
 * the access ACL.
 *
 * Meant for a result written to a temporary file before it is renamed into
 * place, so that it arrives whole with its attributes: a result written over
 * a file keeps that file's attributes, a new result takes its source photo's
 * (a private photo gives private results). Owner and group are set as far as
 * the process may (root: both; others: a group they belong to); the mode is
 * set after them, as a change of owner clears set-id bits.
 *
 * @return what could not be carried, one phrase each ("the ACL: Operation
 *         not supported"); empty when everything was. Nothing is undone: the
 *         file is as complete as it could be made.
 */
QString copyFileAttributes(const QString& from, int fd);

} // namespace tessaly
