#pragma once
// The factory settings of one radio slave, reached through its remote: every settings command
// goes out as "dcmd <target>,<command>" on the remote's queue, and the load and apply
// sequences advance from the replies on the remote's serial thread. The reply functions hold
// the object weakly, so a reply that arrives after the slave is gone does nothing.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "comm/RemoteCmdLine.h"
#include "comm/ZoFactorySettings.h"

namespace gm {

class RemoteFactorySettings : public ZoFactorySettings,
                              public std::enable_shared_from_this<RemoteFactorySettings> {
public:
    // The only way to make one: the reply functions need the object's shared ownership.
    static std::shared_ptr<RemoteFactorySettings> make(std::shared_ptr<RemoteCmdQueue> cmdQueue,
                                                       std::shared_ptr<ZoMainVariables> mainVariables,
                                                       std::function<std::string()> commandTarget);

    RemoteFactorySettings(std::shared_ptr<RemoteCmdQueue> cmdQueue, std::shared_ptr<ZoMainVariables> mainVariables,
                          std::function<std::string()> commandTarget);

    void loadParamList() override;
    void loadParam(std::string name) override;
    void loadConfiguration(std::function<void()> finished) override;
    void applyChanges(std::function<void()> finished) override;
    bool isRemote() override { return true; }
    bool hasRequiredParams() override;
    void writeProductDate(int year, int month, int day) override;

    std::string wrapCommand(const std::string& command) const;
    // Queued unchanged (the older slaves' "gsfcfg" query).
    void legacyLoadParam(const std::string& command);
    bool isExpectedParamCount(int count) const;
    void processReply(RemoteCmdList reply);
    // The older slaves' configuration records in the raw rest of a "CFG" line.
    void parseLegacyRecords(const std::string& text);

    std::function<void(RemoteCmdList)> callbackCommandControl;
    bool loadingConfig = false;
    std::function<void()> callbackFinished;
    std::vector<std::vector<std::string>> paramDumps;
    ParamMap appliedParams;
    int applyRetries = 0;
    int maxApplyRetries = 5;
    int expectedParamCount = -1;
    std::vector<std::pair<std::string, std::string>> pendingChanges;
    int maxTries = 10;
    int tries = 0;
    int changeIndex = 0;
    std::shared_ptr<RemoteCmdQueue> cmdQueue;
    std::function<std::string()> callbackCommandTarget;
    bool writingProductDate = false;

private:
    void handleConfigLoaded(const RemoteCmdList& reply);
    void handleParamDump(const RemoteCmdList& reply);
    void retryParamDump();
    void failLoad();
    void parseParamDump(const RemoteCmdList& reply);
    void applyNextChange();
    // Queues with a reply function that reaches this object only while it lives. The steps of
    // a sequence survive a clearing of the queue.
    void queueAlways(const std::string& command, int uniqueMode, int waitPolls);
    // A step without reply function (unique mode 1), kept across a clearing as well.
    void queueKept(const std::string& command);
    std::function<void(RemoteCmdList)> weakly(void (RemoteFactorySettings::*handler)(RemoteCmdList));
    void handleParamReply(RemoteCmdList reply);
    void handleLegacyReply(RemoteCmdList reply);
};

} // namespace gm
