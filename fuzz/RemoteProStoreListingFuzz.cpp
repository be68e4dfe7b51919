// Feeds arbitrary listing replies into the remote Pro's file store: records split at NUL
// bytes, each the raw reply to "pflist" or "pslist" as its first byte picks (low bit: bank
// links; high bit: not echoed), a list click by the second byte (high bit: none). The store must
// keep at most one selected file, no empty names, and four bank entries naming listed files.
#include "comm/RemoteCmdLine.h"
#include "comm/RemoteProFileSystem.h"
#include "platform/Log.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (platform::Log::removeAllSinks(), true);
    (void)quiet;
    gm::RemoteProFileSystem store;
    const std::string input(reinterpret_cast<const char*>(data), size);
    for (size_t from = 0; from < input.size();) {
        size_t end = input.find('\0', from);
        if (end == std::string::npos)
            end = input.size();
        const std::string record = input.substr(from, end - from);
        from = end + 1;
        if (record.size() < 2)
            continue;
        const auto pick = static_cast<unsigned char>(record[0]);
        const auto select = static_cast<unsigned char>(record[1]);
        const std::string command = (pick & 1) ? "pslist" : "pflist";
        const bool noEcho = (pick & 0x80) != 0;
        const std::string body = record.substr(2);
        const gm::RemoteCmdList reply(command, noEcho ? body : command + "\r\n" + body, noEcho);
        if (pick & 1)
            store.setBankList(reply);
        else
            store.setFileList(reply);
        store.audioOnly = (pick & 2) != 0;
        const std::vector<std::string> names = store.getFileNames();
        // As the list does: every row deselected, then the clicked one selected.
        if (!names.empty() && (select & 0x80) == 0) {
            for (const auto& entry : store.getFiles())
                store.setSelected(entry.first, false);
            store.setSelected(names[select % names.size()], true);
        }
        store.print();

        const auto files = store.getFiles();
        int selected = 0;
        for (const auto& entry : files) {
            if (entry.first.empty())
                std::abort();
            selected += entry.second.selected ? 1 : 0;
        }
        if (selected > 1)
            std::abort();
        const std::vector<std::string> banks = store.getBankFiles();
        if (banks.size() != 4)
            std::abort();
        for (const std::string& name : banks)
            if (!name.empty() && !files.count(name))
                std::abort();
        for (const std::string& name : names)
            if (store.getFile(name).getSizeText().empty())
                std::abort();
    }
    return 0;
}
