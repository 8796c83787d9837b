#pragma once

#include <QString>

namespace tessaly {

/// A file kept in the desktop Trash: the file itself, its record, and where
/// it came from. Empty (filesPath empty) when nothing was kept.
struct TrashedFile {
    QString filesPath;    ///< TRASH/files/NAME
    QString infoPath;     ///< TRASH/info/NAME.trashinfo
    QString originalPath; ///< where the file was, absolute, links resolved

    bool isEmpty() const { return filesPath.isEmpty(); }
    /// The Trash folder holding it (the parent of files/ and info/).
    QString trashFolder() const;
};

/**
 * The desktop Trash as file managers share it: a folder with files/, where
 * the trashed files lie under names unique within it, and info/, where
 * NAME.trashinfo says where each came from ("Path=", percent-encoded, and
 * "DeletionDate=").
 *
 * A file goes into the Trash of its own file system, never across: the home
 * Trash ($XDG_DATA_HOME/Trash, by default ~/.local/share/Trash) when that is
 * on the file's file system, otherwise the Trash at the top of the file's file
 * system ($topdir/.Trash/$uid under a sticky $topdir/.Trash, or an existing
 * $topdir/.Trash-$uid). No Trash folder is made at the top of a file system:
 * that is left to the file manager, whose choice it is.
 *
 * Every function is safe to call on several threads at once; the record is
 * written before the file is placed, so its name is taken atomically.
 */
namespace Trash {

/// The home Trash folder of this user (it need not exist yet).
QString homeFolder();

/// The Trash folder that takes files of @p path's file system, made when it
/// is the home Trash or the user's folder under a shared $topdir/.Trash.
/// Empty, with @p error saying why, when there is none.
QString folderFor(const QString& path, QString* error);

/**
 * Puts a second name of the file at @p path (a link is followed) into the
 * Trash, with its record: the file stays at its path as well, so that it can
 * then be replaced there atomically and be found in the Trash afterwards.
 * @return false, with @p error saying why, when the Trash cannot take it.
 */
bool linkIn(const QString& path, TrashedFile* kept, QString* error);

/// Moves the file at @p path (not a link's target) into the Trash.
bool moveIn(const QString& path, TrashedFile* kept, QString* error);

/// Takes @p kept out of the Trash again: its file and its record are removed
/// (the file's other names, such as its original path, stay).
void forget(const TrashedFile& kept);

/// Whether the Trash still holds @p kept: its file and its record.
bool holds(const TrashedFile& kept);

/// Puts @p kept back at @p to (replacing what is there, atomically) and
/// removes its record. @return false, with @p error saying why, on failure.
bool restore(const TrashedFile& kept, const QString& to, QString* error);

} // namespace Trash

} // namespace tessaly
