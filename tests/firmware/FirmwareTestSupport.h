#pragma once
// Firmware libraries and packages for the tests: a data, temporary and resource folder of their
// own, and zip archives written by python's zipfile, so that our reader meets archives it did
// not make. Firmware files are stand-in bytes named with the prefixes of the key table.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "comm/FirmwareConfig.h"
#include "support/TestSupport.h"

namespace fwtest {

namespace fs = std::filesystem;

inline std::string hex(const std::string& bytes) {
    std::string out;
    char digits[3];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        out += digits;
    }
    return out;
}

// A python expression of these exact bytes.
inline std::string py(const std::string& bytes) { return "bytes.fromhex('" + hex(bytes) + "')"; }

struct Entry {
    std::string name;
    std::string data; // a python expression giving bytes
};

// Writes a zip archive of the entries, deflated, in the given order. With declaredSize set, the
// first entry's uncompressed size is rewritten to it in both of its headers, so that it claims
// less than it holds.
inline void writeZip(const fs::path& path, const std::vector<Entry>& entries, long declaredSize = -1) {
    std::string script = "import struct, sys, zipfile\n"
                         "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n";
    for (const Entry& e : entries)
        script += "z.writestr(bytes.fromhex('" + hex(e.name) + "').decode('utf-8'), " + e.data + ")\n";
    script += "z.close()\n";
    if (declaredSize >= 0)
        script += "d = bytearray(open(sys.argv[1], 'rb').read())\n"
                  "struct.pack_into('<I', d, d.find(b'PK\\x03\\x04') + 22, " + std::to_string(declaredSize) + ")\n"
                  "struct.pack_into('<I', d, d.find(b'PK\\x01\\x02') + 24, " + std::to_string(declaredSize) + ")\n"
                  "open(sys.argv[1], 'wb').write(d)\n";
    const fs::path scriptPath = path.string() + ".py";
    lwtest::writeFile(scriptPath, script);
    std::string output;
    const int status = lwtest::runCommand("python3 '" + scriptPath.string() + "' '" + path.string() + "'", &output);
    fs::remove(scriptPath);
    ASSERT_EQ(status, 0) << output;
}

// Every file under folder, by its path relative to it, with its bytes; folders appear with
// a trailing slash.
inline std::map<std::string, std::string> snapshot(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::exists(folder))
        return files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        const std::string rel = fs::relative(entry.path(), folder).string();
        if (entry.is_directory())
            files[rel + "/"] = "";
        else
            files[rel] = lwtest::readFile(entry.path());
    }
    return files;
}

// The folders of one library: data/firmware is the library, res holds the shipped package.
class LibraryFolders {
public:
    gm::FirmwareConfig::Folders folders() const { return {root / "data", root / "tmp", root / "res"}; }
    fs::path library() const { return root / "data" / "firmware"; }
    fs::path data() const { return root / "data"; }
    fs::path resources() const { return root / "res"; }
    fs::path path(const std::string& name) const { return root / name; }

    // The shipped package: its document and an archive of the files.
    void ship(const std::string& document, const std::vector<Entry>& files = {}) {
        fs::create_directories(resources());
        lwtest::writeFile(resources() / "firmware.cfg", document);
        writeZip(resources() / "firmware.zip", files);
    }
    // An installed library holding these files as they are.
    void install(const std::map<std::string, std::string>& files) {
        fs::create_directories(library());
        for (const auto& [name, bytes] : files)
            lwtest::writeFile(library() / name, bytes);
    }

    lwtest::TempDir root;
};

} // namespace fwtest
