// Runs a program under the restrictions of a systemd unit's [Service]
// section, applied by hand, for machines where systemd is not the service
// manager (containers, build machines): the proof that the connect service
// still works under what its unit asks for. Every setting of the [Service]
// section must be one this program knows how to apply (or one that does not
// restrict the process, such as ExecStart); any other makes it refuse, so
// the unit cannot gain a setting that the proof leaves out.
//
// usage (as root): unit_sandbox <unit file> <program> [arguments]
//
// What it does, in systemd's order: new mount, IPC and UTS namespaces with
// the file system read-only (ProtectSystem=strict), empty folders over the
// home folders, a private /tmp and /var/tmp, a /dev with the pseudo devices
// only, a new /proc that shows the own processes only; then the dynamic
// user (an unused uid and gid, no supplementary groups), an empty capability
// bounding set, a user namespace that maps that user only, the umask, no new
// privileges, and the system call filter: systemd's own groups (read from
// systemd-analyze) with the address families, W^X memory, namespaces,
// personality, real-time scheduling and set-uid rules; then exec.

#include <seccomp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <linux/capability.h>
#include <map>
#include <sched.h>
#include <set>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/personality.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// An unused uid/gid from systemd's range for dynamic users.
constexpr uid_t DynamicId = 61999;

[[noreturn]] void fail(const std::string &what)
{
    std::fprintf(stderr, "unit_sandbox: %s: %s\n", what.c_str(), errno ? std::strerror(errno) : "refused");
    std::exit(125);
}

void check(bool ok, const std::string &what)
{
    if (!ok)
        fail(what);
}

std::string trim(const std::string &s)
{
    const auto b = s.find_first_not_of(" \t\r\n");
    const auto e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

std::vector<std::string> words(const std::string &s)
{
    std::istringstream in(s);
    std::vector<std::string> out;
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// The [Service] settings of the unit, each key with its values in order.
std::multimap<std::string, std::string> serviceSection(const char *file)
{
    std::ifstream in(file);
    check(bool(in), std::string("cannot read ") + file);
    std::multimap<std::string, std::string> out;
    bool inService = false;
    for (std::string line; std::getline(in, line);) {
        line = trim(line);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            inService = line == "[Service]";
            continue;
        }
        const auto eq = line.find('=');
        if (inService && eq != std::string::npos)
            out.emplace(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    return out;
}

// systemd's system call groups, as systemd-analyze lists them.
std::map<std::string, std::vector<std::string>> syscallGroups()
{
    FILE *p = ::popen("systemd-analyze syscall-filter 2>/dev/null", "r");
    check(p != nullptr, "systemd-analyze");
    std::map<std::string, std::vector<std::string>> groups;
    std::string current;
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) {
        const std::string line = trim(buf);
        if (line.empty() || line[0] == '#')
            continue;
        if (buf[0] == '@')
            current = line;
        else if (!current.empty())
            groups[current].push_back(line);
    }
    check(::pclose(p) == 0 && !groups.empty(), "systemd-analyze syscall-filter");
    return groups;
}

void expand(const std::map<std::string, std::vector<std::string>> &groups, const std::string &name,
            std::set<std::string> &out)
{
    if (name[0] != '@') {
        out.insert(name);
        return;
    }
    const auto it = groups.find(name);
    check(it != groups.end(), "unknown system call group " + name);
    for (const std::string &entry : it->second)
        expand(groups, entry, out);
}

void writeFile(const std::string &name, const std::string &text)
{
    const int fd = ::open(name.c_str(), O_WRONLY | O_CLOEXEC);
    check(fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size()), "write " + name);
    ::close(fd);
}

void mountTmpfs(const char *where, unsigned long flags, const char *options)
{
    check(::mount("tmpfs", where, "tmpfs", flags | MS_NOSUID | MS_NODEV, options) == 0, std::string("tmpfs on ") + where);
}

bool exists(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0;
}

// PrivateDevices: a /dev with the pseudo devices only, built beside and
// moved into place.
void privateDevices()
{
    const char *stage = "/tmp/.unit-sandbox-dev";
    check(::mkdir(stage, 0755) == 0, "mkdir dev stage");
    mountTmpfs(stage, MS_NOEXEC, "mode=0755");
    for (const char *dev : {"null", "zero", "full", "random", "urandom", "tty"}) {
        const std::string from = std::string("/dev/") + dev;
        const std::string to = std::string(stage) + "/" + dev;
        const int fd = ::open(to.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0666);
        check(fd >= 0, "create " + to);
        ::close(fd);
        check(::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0, "bind " + from);
    }
    check(::mkdir((std::string(stage) + "/shm").c_str(), 01777) == 0, "mkdir shm");
    check(::mount(stage, "/dev", nullptr, MS_MOVE, nullptr) == 0, "move /dev");
    mountTmpfs("/dev/shm", MS_NOEXEC, "mode=1777");
}

void fileSystem(bool privateTmp, bool privateDevs, bool protectHome, const std::string &protectProc,
                const std::string &procSubset)
{
    check(::unshare(CLONE_NEWNS | CLONE_NEWIPC | CLONE_NEWUTS) == 0, "unshare");
    check(::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0, "private mounts");
    // ProtectSystem=strict: everything read-only ...
    struct mount_attr attr = {};
    attr.attr_set = MOUNT_ATTR_RDONLY;
    check(::syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &attr, sizeof attr) == 0, "read-only /");
    // ... but what is mounted anew below.
    if (protectHome)
        for (const char *home : {"/home", "/root", "/run/user"})
            if (exists(home))
                mountTmpfs(home, MS_RDONLY | MS_NOEXEC, "mode=0000");
    if (privateTmp)
        for (const char *tmp : {"/tmp", "/var/tmp"})
            mountTmpfs(tmp, 0, "mode=1777");
    if (privateDevs)
        privateDevices();
    std::string procOptions;
    if (protectProc == "invisible")
        procOptions = "hidepid=invisible";
    if (procSubset == "pid")
        procOptions += std::string(procOptions.empty() ? "" : ",") + "subset=pid";
    check(::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, procOptions.c_str()) == 0, "new /proc");
}

// CapabilityBoundingSet= and AmbientCapabilities= (both empty).
void dropCapabilities()
{
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
        check(::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) == 0 || errno == EINVAL, "bounding set");
    check(::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0, "ambient");
}

void dropToDynamicUser(bool privateUsers)
{
    check(::setgroups(0, nullptr) == 0 && ::setresgid(DynamicId, DynamicId, DynamicId) == 0, "gid");
    dropCapabilities();
    check(::setresuid(DynamicId, DynamicId, DynamicId) == 0, "uid");
    if (privateUsers) {
        // The change of user made the process's /proc files root's: make
        // them its own again to write its maps.
        check(::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0, "dumpable");
        check(::unshare(CLONE_NEWUSER) == 0, "user namespace");
        writeFile("/proc/self/setgroups", "deny");
        writeFile("/proc/self/uid_map", std::to_string(DynamicId) + " " + std::to_string(DynamicId) + " 1\n");
        writeFile("/proc/self/gid_map", std::to_string(DynamicId) + " " + std::to_string(DynamicId) + " 1\n");
        // A new user namespace starts with a full bounding set: empty it
        // there as well.
        dropCapabilities();
    }
}

int syscallNumber(const std::string &name)
{
    return ::seccomp_syscall_resolve_name(name.c_str());
}

// SystemCallFilter= (allow list), then the rules of the Restrict* and
// MemoryDenyWriteExecute settings as a second filter; the kernel applies
// both and the stricter answer wins.
void systemCalls(const std::multimap<std::string, std::string> &unit,
                 const std::map<std::string, std::vector<std::string>> &groups, int errorNumber, bool nativeOnly)
{
    std::set<std::string> allowed;
    std::set<std::string> denied;
    const auto range = unit.equal_range("SystemCallFilter");
    for (auto it = range.first; it != range.second; ++it) {
        std::string value = it->second;
        const bool deny = !value.empty() && value[0] == '~';
        if (deny)
            value.erase(0, 1);
        for (const std::string &w : words(value))
            expand(groups, w, deny ? denied : allowed);
    }
    scmp_filter_ctx allow = ::seccomp_init(SCMP_ACT_ERRNO(errorNumber));
    check(allow != nullptr, "seccomp_init");
    if (!nativeOnly)
        fail("SystemCallArchitectures other than native");
    for (const std::string &name : allowed) {
        if (denied.count(name))
            continue;
        const int nr = syscallNumber(name);
        if (nr == __NR_SCMP_ERROR || nr < 0)
            continue; // not a system call of this architecture
        check(::seccomp_rule_add(allow, SCMP_ACT_ALLOW, nr, 0) == 0, "allow " + name);
    }

    scmp_filter_ctx restrict = ::seccomp_init(SCMP_ACT_ALLOW);
    check(restrict != nullptr, "seccomp_init");
    auto rule = [&](int action, const char *name, std::vector<scmp_arg_cmp> args) {
        const int nr = syscallNumber(name);
        if (nr < 0)
            return;
        check(::seccomp_rule_add_array(restrict, action, nr, unsigned(args.size()), args.data()) == 0,
              std::string("rule for ") + name);
    };
    const int eperm = SCMP_ACT_ERRNO(EPERM);
    // RestrictAddressFamilies=
    const auto families = unit.find("RestrictAddressFamilies");
    if (families != unit.end()) {
        std::set<int> allowedFamilies;
        for (const std::string &f : words(families->second)) {
            if (f == "AF_UNIX") allowedFamilies.insert(AF_UNIX);
            else if (f == "AF_INET") allowedFamilies.insert(AF_INET);
            else if (f == "AF_INET6") allowedFamilies.insert(AF_INET6);
            else if (f == "AF_NETLINK") allowedFamilies.insert(AF_NETLINK);
            else fail("address family " + f);
        }
        for (int family = 0; family < AF_MAX; ++family)
            if (!allowedFamilies.count(family))
                for (const char *call : {"socket", "socketpair"})
                    rule(SCMP_ACT_ERRNO(EAFNOSUPPORT), call, {SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(family))});
    }
    // MemoryDenyWriteExecute=yes
    if (unit.count("MemoryDenyWriteExecute")) {
        rule(eperm, "mmap", {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_WRITE | PROT_EXEC, PROT_WRITE | PROT_EXEC)});
        rule(eperm, "mprotect", {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC)});
        rule(eperm, "pkey_mprotect", {SCMP_A2(SCMP_CMP_MASKED_EQ, PROT_EXEC, PROT_EXEC)});
    }
    // RestrictNamespaces=yes
    if (unit.count("RestrictNamespaces")) {
        rule(eperm, "setns", {});
        rule(SCMP_ACT_ERRNO(ENOSYS), "clone3", {});
        for (scmp_datum_t flag : {scmp_datum_t(CLONE_NEWNS), scmp_datum_t(CLONE_NEWUTS), scmp_datum_t(CLONE_NEWIPC),
                                  scmp_datum_t(CLONE_NEWUSER), scmp_datum_t(CLONE_NEWPID), scmp_datum_t(CLONE_NEWNET),
                                  scmp_datum_t(CLONE_NEWCGROUP)}) {
            rule(eperm, "unshare", {SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)});
            rule(eperm, "clone", {SCMP_A0(SCMP_CMP_MASKED_EQ, flag, flag)});
        }
    }
    // LockPersonality=yes: only asking, or the personality in force
    if (unit.count("LockPersonality")) {
        const int current = ::personality(0xffffffff);
        for (scmp_datum_t other : {scmp_datum_t(PER_LINUX32), scmp_datum_t(PER_BSD), scmp_datum_t(PER_SVR4),
                                   scmp_datum_t(READ_IMPLIES_EXEC), scmp_datum_t(ADDR_NO_RANDOMIZE)})
            if (scmp_datum_t(current) != other)
                rule(eperm, "personality", {SCMP_A0(SCMP_CMP_EQ, other)});
    }
    // RestrictRealtime=yes
    if (unit.count("RestrictRealtime")) {
        for (scmp_datum_t policy : {scmp_datum_t(SCHED_FIFO), scmp_datum_t(SCHED_RR), scmp_datum_t(6) /* DEADLINE */})
            rule(eperm, "sched_setscheduler", {SCMP_A1(SCMP_CMP_MASKED_EQ, 0xff, policy)});
        rule(eperm, "sched_setattr", {});
    }
    // RestrictSUIDSGID=yes
    if (unit.count("RestrictSUIDSGID")) {
        for (scmp_datum_t bit : {scmp_datum_t(S_ISUID), scmp_datum_t(S_ISGID)}) {
            rule(eperm, "chmod", {SCMP_A1(SCMP_CMP_MASKED_EQ, bit, bit)});
            rule(eperm, "fchmod", {SCMP_A1(SCMP_CMP_MASKED_EQ, bit, bit)});
            rule(eperm, "fchmodat", {SCMP_A2(SCMP_CMP_MASKED_EQ, bit, bit)});
        }
    }
    check(::seccomp_load(restrict) == 0, "load restrictions");
    check(::seccomp_load(allow) == 0, "load system call filter");
    ::seccomp_release(restrict);
    ::seccomp_release(allow);
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <unit file> <program> [arguments]\n", argv[0]);
        return 2;
    }
    const auto unit = serviceSection(argv[1]);
    auto value = [&](const char *key) {
        const auto it = unit.find(key);
        return it == unit.end() ? std::string() : it->second;
    };
    auto yes = [&](const char *key) { return value(key) == "yes" || value(key) == "true"; };

    // Settings that do not restrict the process, and those applied below.
    static const std::set<std::string> known{
        "Type", "ExecStart", "Restart", "TimeoutStopSec", "DynamicUser", "CapabilityBoundingSet",
        "AmbientCapabilities", "NoNewPrivileges", "PrivateUsers", "PrivateDevices", "PrivateTmp", "PrivateIPC",
        "PrivateMounts", "ProtectSystem", "ProtectHome", "ProtectKernelTunables", "ProtectKernelModules",
        "ProtectKernelLogs", "ProtectControlGroups", "ProtectClock", "ProtectHostname", "ProtectProc", "ProcSubset",
        "RestrictAddressFamilies", "RestrictNamespaces", "RestrictRealtime", "RestrictSUIDSGID", "LockPersonality",
        "MemoryDenyWriteExecute", "RemoveIPC", "DevicePolicy", "SystemCallArchitectures", "SystemCallFilter",
        "SystemCallErrorNumber", "UMask"};
    for (const auto &[key, v] : unit)
        if (!known.count(key))
            fail("the setting " + key + " is not applied by this program");
    // The settings whose meaning here is fixed: the proof needs these values.
    check(yes("DynamicUser"), "DynamicUser must be yes");
    check(value("CapabilityBoundingSet").empty() && value("AmbientCapabilities").empty(),
          "CapabilityBoundingSet and AmbientCapabilities must be empty");
    check(value("ProtectSystem") == "strict" || value("ProtectSystem").empty(), "ProtectSystem");
    check(value("SystemCallArchitectures") == "native", "SystemCallArchitectures");
    for (const char *key : {"RestrictNamespaces", "RestrictRealtime", "RestrictSUIDSGID", "LockPersonality",
                            "MemoryDenyWriteExecute", "NoNewPrivileges", "PrivateUsers", "PrivateDevices"})
        check(!unit.count(key) || yes(key), std::string(key) + " must be yes");
    int errorNumber = EPERM;
    if (!value("SystemCallErrorNumber").empty())
        check(value("SystemCallErrorNumber") == "EPERM", "SystemCallErrorNumber");

    // Read while the tool can still run.
    const auto groups = syscallGroups();

    // DynamicUser=yes implies a private /tmp and a read-only system; the
    // home folders are made empty and inaccessible (ProtectHome=yes, and
    // stricter than DynamicUser's read-only home without it).
    fileSystem(true, yes("PrivateDevices"), true, value("ProtectProc"), value("ProcSubset"));
    dropToDynamicUser(yes("PrivateUsers"));
    const std::string mask = value("UMask");
    ::umask(mask.empty() ? 0022 : mode_t(std::strtoul(mask.c_str(), nullptr, 8)));
    check(::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0, "no new privileges");
    systemCalls(unit, groups, errorNumber, true);
    ::execv(argv[2], argv + 2);
    fail(std::string("exec ") + argv[2]);
}
