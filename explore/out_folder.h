// Where a failing run's scenario goes: a folder checked before the campaign
// starts, and files that appear whole or not at all, never through a
// symbolic link onto another file.
#pragma once

#include <string>

// Makes the folder when it is missing. Empty when it can take files;
// otherwise why not ("--out x: Not a directory").
std::string prepare_out_folder(const std::string& dir);

// Where write_whole_file() put a file, and why there.
struct written {
    std::string path;  // "" when no folder took it
    std::string note;  // said when it went elsewhere than asked
};

// Writes text to dir/name through a file of its own in the same folder,
// renamed over the name once whole: a link or a file already there is
// replaced, never written through. When dir cannot take it (it vanished),
// the temporary folder ($TMPDIR, else /tmp) does.
written write_whole_file(const std::string& dir, const std::string& name, const std::string& text);
