/*
 * Starts a script under unshare as a small network of machines, waits for its ready line and then
 * builds the commands that put programs inside it. missing() tells beforehand whether that can
 * work here, and coherent() supplies the settings that the constructor hands to the script as
 * environment variables. Everything after construction depends on init_, the process ID of the
 * namespaces' first process: outside() reaches files through it, and on() enters through it, which
 * zorek(), tell() and smb_node build upon. The bed must therefore outlive its nodes, and closing
 * its standard input is what ends it.
 */
#include "bed.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace nodes {

namespace {

// Empty pieces are dropped, so doubled, leading or trailing blanks do no harm: "a=1  b=2" gives
// two words and "" gives none.
std::vector<std::string> words_of(const std::string& text, char blank = ' ') {
    std::vector<std::string> v;
    std::istringstream in(text);
    std::string w;
    while (std::getline(in, w, blank))
        if (!w.empty()) v.push_back(w);
    return v;
}

// The settings of a variable, or the defaults when it is not set.
std::vector<std::string> from_env(const char* name, const std::vector<std::string>& defaults) {
    // A variable that is set but empty yields an empty list, not the defaults, which is how a run
    // with no options at all is asked for.
    const char* v = getenv(name);
    return v ? words_of(v) : defaults;
}

std::string joined(const std::vector<std::string>& v, const std::string& between) {
    std::string s;
    for (const auto& w : v) s += (s.empty() ? "" : between) + w;
    return s;
}

bool succeeds(const std::vector<std::string>& command) {
    process::setup s;
    s.argv = command;
    // The command's streams all lead nowhere, so a probe adds nothing to the test's output; only
    // its exit status counts.
    s.in = s.out = s.err = process::null();
    try {
        process::child c = process::start(s);
        return process::wait(c).status == 0;
    } catch (const std::runtime_error&) {
        return false;  // no process could be made
    }
}

// One line from fd, waiting at most seconds; what came after it stays in
// pending for the next.
std::string read_line(int fd, std::string& pending, int seconds, const std::string& what) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        // Look in pending before reading: one read can bring several lines, and waiting for new
        // bytes while a whole line is already here would stall.
        const size_t end = pending.find('\n');
        if (end != std::string::npos) {
            std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            return line;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) throw std::runtime_error(what + ": no answer in time");
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
            throw std::runtime_error(what + ": poll failed");
        char buf[4096];
        const ssize_t n = read(fd, buf, sizeof buf);
        // End of file means nobody holds the pipe's other end any more. A last line without its
        // '\n' does not count as an answer.
        if (n == 0) throw std::runtime_error(what + ": ended without an answer");
        if (n > 0) pending.append(buf, static_cast<size_t>(n));
    }
}

// Starts command with its standard input and output on pipes and its
// standard error into err; the child is killed if this process dies.
process::child start_piped(const std::vector<std::string>& command,
                           const std::vector<std::string>& env, const std::string& err) {
    process::setup s;
    s.argv = command;
    s.added = env;
    s.in = process::piped();
    s.out = process::piped();
    s.err = process::append_to(err);
    // Even a SIGKILL of this test, at ctest's timeout, ends the child, and
    // with unshare's --kill-child the namespace.
    s.death_signal = SIGKILL;
    return process::start(s);
}

std::string tail_of(const std::string& path) {
    const std::string all = harness::slurp(path);
    // The end of a log is where the failure stands; the cut is by bytes, so the first line may be
    // a partial one.
    return all.size() > 3000 ? all.substr(all.size() - 3000) : all;
}

// The folders of beds whose tests are gone: killed at ctest's timeout, say,
// before they could remove their own.  A folder is TITLE-PID-N.
void remove_stale_beds() {
    std::error_code ec;
    // With ec given, a folder that does not exist yet makes an empty loop instead of an exception.
    for (const auto& e : std::filesystem::directory_iterator(ZOREK_NODES_DIR, ec)) {
        const std::string name = e.path().filename().string();
        const size_t last = name.rfind('-');
        // Searched from the right, since a title may hold '-' itself: in "a-b-123-0" the last '-'
        // is at 7 and the one before it at 3, and atoi reads 123 and stops at the next '-'.
        const size_t pid_at = last == std::string::npos ? last : name.rfind('-', last - 1);
        if (pid_at == std::string::npos) continue;
        const pid_t pid = atoi(name.c_str() + pid_at + 1);
        // Signal 0 only asks whether the process exists. ESRCH alone proves it gone; EPERM would
        // mean it lives under another user. The test for pid > 0 matters because kill() takes 0
        // and negative numbers for process groups.
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
            std::filesystem::remove_all(e.path(), ec);
    }
}

}  // namespace

const char* name_of(servers s) {
    switch (s) {
    case servers::gluster_one:
        return "gluster-one";
    case servers::gluster_replica:
        return "gluster-replica";
    case servers::samba:
        return "samba";
    }
    return "";
}

settings coherent(servers s) {
    settings how;
    if (s == servers::samba) {
        // Lines of smb.conf, ',' for a blank within a line in the variable.
        how.samba = from_env("ZOREK_NODES_SAMBA", {});
        // The variable was already split at blanks, so "oplocks,=,no" arrives as one word and
        // becomes "oplocks = no". A comma that belongs in the line itself cannot be passed this
        // way.
        for (auto& line : how.samba)
            for (auto& c : line)
                if (c == ',') c = ' ';
        return how;
    }
    // A variable replaces the whole default list and does not add to it: naming another volume
    // option drops performance.quick-read=off unless it is named too.
    how.volume = from_env("ZOREK_NODES_VOLUME", {"performance.quick-read=off"});
    how.mount = from_env("ZOREK_NODES_MOUNT", {"--direct-io-mode=enable"});
    return how;
}

std::string missing(servers s) {
    // The answer is kept for each kind of server, "" included, so the probes below, which start
    // processes, run once per kind and not for every test.
    static std::map<servers, std::string> known;
    auto it = known.find(s);
    if (it != known.end()) return it->second;
    std::string why;
    std::vector<std::pair<std::string, std::string>> needs = {
        {"unshare", "util-linux"}, {"nsenter", "util-linux"}, {"ip", "iproute2"},
        {"sysctl", "procps"},      {"ss", "iproute2"},        {"strace", "strace"}};
    if (s == servers::samba) {
        needs.push_back({"smbd", "samba"});
        needs.push_back({"smbpasswd", "samba"});
    } else {
        needs.push_back({"glusterd", "glusterfs-server"});
        needs.push_back({"gluster", "glusterfs-server"});
        needs.push_back({"glusterfs", "glusterfs-client"});
    }
    if (geteuid() != 0) {
        why = "not root: the file servers' beds need root for their namespaces and mounts";
    } else if (s != servers::samba && access("/dev/fuse", R_OK | W_OK) != 0) {
        why = "no /dev/fuse: the GlusterFS clients are FUSE mounts";
    }
    // The sbin folders are tried as well, because a PATH may leave them out though the daemons are
    // installed there. The first reason found stays; later checks run only while why is empty.
    for (const auto& n : needs)
        if (why.empty() && harness::find_on_path(n.first).empty() &&
            access(("/usr/sbin/" + n.first).c_str(), X_OK) != 0 &&
            access(("/sbin/" + n.first).c_str(), X_OK) != 0)
            why = n.first + " not found (" + n.second + ": sh tools/install-deps)";
    if (why.empty() && s == servers::samba &&
        !succeeds({"/usr/bin/python3", "-c", "import impacket.smbconnection"}))
        why = "no /usr/bin/python3 with impacket (python3-impacket: sh tools/install-deps)";
    // Tries the same kinds of namespaces that a bed uses, around a command that does nothing:
    // being root is not enough where the host, a container for instance, forbids them.
    if (why.empty() && !succeeds({"unshare", "--pid", "--fork", "--kill-child", "--mount-proc",
                                  "--net", "--mount", "true"}))
        why = "unshare cannot make PID, network and mount namespaces here";
    known[s] = why;
    return why;
}

std::string zorek_path() {
    const char* v = getenv("ZOREK_NODES_ZOREK");
    if (v && *v) return v;
    // The last word of the command is the program's file, whatever runner words stand before it.
    return harness::program_named("native").command.back();
}

bed::bed(servers s, const settings& how) : kind_(s) {
    // Tells apart several beds made by one test in one process, whose title and PID are the same.
    static std::atomic<int> serial{0};
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    // The case's title, the last part of the test's name.
    std::string name = test ? test->name() : "bed";
    // Without a '/', rfind gives npos, and npos + 1 is 0, so the whole name is kept.
    name = name.substr(name.rfind('/') + 1);
    dir_ = std::string(ZOREK_NODES_DIR) + "/" + name + "-" + std::to_string(getpid()) + "-" +
           std::to_string(serial++);
    remove_stale_beds();
    // A folder left by an earlier process that had this same PID looks alive to
    // remove_stale_beds(), so it is removed here by name.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);

    // Samba's settings are joined by line ends because each is a whole line with blanks in it; the
    // others are single words.
    std::vector<std::string> env = {"GLUSTER_OPTIONS=" + joined(how.volume, " "),
                                    "GLUSTER_MOUNT=" + joined(how.mount, " "),
                                    "SAMBA_OPTIONS=" + joined(how.samba, "\n")};
    std::string pending;
    unshare_ = start_piped({"unshare", "--pid", "--fork", "--kill-child", "--mount-proc", "--net",
                            "--mount", "sh", ZOREK_NODES_BED, "up", dir_, name_of(s)},
                           env, dir_ + "/bed.log");
    const int from = unshare_.out;
    try {
        const std::string line = read_line(from, pending, 120, "the bed");
        if (line.rfind("ready ", 0) != 0) throw std::runtime_error("the bed said " + line);
        setup_seconds_ = atof(line.c_str() + 6);
    } catch (const std::exception& e) {
        // A constructor that throws gets no destructor call, so this path ends the bed itself. The
        // log is read after the wait, to have its last words, and before the folder that holds it
        // is removed.
        close(from);
        close(unshare_.in);
        process::wait(unshare_, 5);
        const std::string log = tail_of(dir_ + "/bed.log");
        if (!getenv("ZOREK_NODES_KEEP")) {
            std::error_code ec;
            std::filesystem::remove_all(dir_, ec);
        }
        throw std::runtime_error(std::string(e.what()) + "\n" + log);
    }
    close(from);
    // With --fork, unshare stays outside the new PID namespace and its one child is the first
    // process within. The kernel lists that child here by its PID as seen from this side, the
    // number that /proc and nsenter need.
    std::ifstream children("/proc/" + std::to_string(unshare_.pid) + "/task/" +
                           std::to_string(unshare_.pid) + "/children");
    children >> init_;
    if (init_ <= 0) throw std::runtime_error("the bed's first process is not there");
}

bed::~bed() {
    // End of file on its input tells the bed to end. Waiting comes before removing the folder, as
    // daemons still running could go on writing into it. ZOREK_NODES_KEEP, set to anything, even
    // nothing, leaves the folder for a look.
    close(unshare_.in);
    process::wait(unshare_, 20);
    if (!getenv("ZOREK_NODES_KEEP")) {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
}

std::string bed::inside(int client) const {
    // Samba's nodes all name the one shared folder, whatever the client. On GlusterFS client 2 has
    // DIR/mnt/2, while 0 is the bed's own folder and not a mount of the volume.
    if (kind_ == servers::samba) return dir_ + "/share";
    return client == 0 ? dir_ : dir_ + "/mnt/" + std::to_string(client);
}

std::string bed::outside(int client) const {
    // The bed's mounts exist only in its mount namespace. The plain path would show this process
    // the bare folder beneath the mount; going through /proc/PID/root crosses into the bed's view.
    return "/proc/" + std::to_string(init_) + "/root" + inside(client);
}

std::vector<std::string> bed::stores() const {
    switch (kind_) {
    case servers::gluster_one:
        return {dir_ + "/bricks/b1"};
    case servers::gluster_replica:
        return {dir_ + "/bricks/b1", dir_ + "/bricks/b2"};
    case servers::samba:
        break;
    }
    return {dir_ + "/share"};
}

std::vector<std::string> bed::on(int client) const {
    const std::string init = std::to_string(init_);
    // A prefix to which the caller appends a program and its arguments: the folder becomes the
    // shell's $0 and the appended words its "$@". Client 0 joins the first process's network;
    // client 2 joins /run/netns/c2, a name that exists in the bed's mounts and so is reached
    // through /proc/PID/root. The exec leaves no shell between, so exit status and signals are the
    // program's own.
    return {
        "/usr/bin/nsenter", "-t", init, "-p", "-m",
        client == 0 ? "-n" : "--net=/proc/" + init + "/root/run/netns/c" + std::to_string(client),
        "--",
        // nsenter's --wd would take the folder under the mount.
        "/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", inside(client)};
}

harness::program bed::zorek(int client) const {
    // A copy of the native program, so its traits and line end still hold; only the name and the
    // command change.
    harness::program p = harness::program_named("native");
    p.name =
        "zorek_on_" + (client == 0 ? std::string("the_server") : "client" + std::to_string(client));
    p.command = on(client);
    p.command.push_back(zorek_path());
    return p;
}

void bed::tell(const std::vector<std::string>& words) const {
    std::vector<std::string> command = on(0);
    // The verb goes before the bed's folder and the rest after it: {"link", "1", "down"} runs the
    // script with link DIR 1 down. So words needs at least one entry.
    command.insert(command.end(), {"/bin/sh", ZOREK_NODES_BED, words[0], dir_});
    command.insert(command.end(), words.begin() + 1, words.end());
    const harness::outcome o = harness::run(harness::tool("bed", command), dir_, {});
    if (o.status != 0)
        throw std::runtime_error("bed " + joined(words, " ") + ": status " +
                                 std::to_string(o.status) + ": " + o.err);
}

smb_node::smb_node(const bed& b, int client) {
    std::vector<std::string> command = b.on(client);
    command.insert(command.end(), {"/usr/bin/python3", ZOREK_NODES_SMB_NODE, "127.0.0.2", "4450",
                                   "root", b.password_file(), "bbs"});
    node_ = start_piped(command, {}, err_.path);
    std::string ready;
    try {
        // No command may be sent before this line is read, or "ready" would be taken for the first
        // answer.
        ready = read_line(node_.out, pending_, 60, "the SMB node");
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + ": " + harness::slurp(err_.path));
    }
    if (ready != "ready")
        throw std::runtime_error("the SMB node said " + ready + ": " + harness::slurp(err_.path));
}

smb_node::~smb_node() {
    // The node's input ends before the wait, since a node still waiting for commands has no reason
    // to stop. Its error file, a member, is removed only after this body.
    close(node_.in);
    close(node_.out);
    process::wait(node_, 10);
}

std::string smb_node::ask(const std::string& line) {
    // Answers are matched to commands by order alone, so line must hold no '\n' of its own: two
    // commands in one call would leave an answer in pending_ for the next call to take as its own.
    const std::string l = line + "\n";
    if (write(node_.in, l.data(), l.size()) != static_cast<ssize_t>(l.size()))
        throw std::runtime_error("the SMB node is gone: " + harness::slurp(err_.path));
    try {
        return read_line(node_.out, pending_, 120, "the SMB node");
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + ": " + harness::slurp(err_.path));
    }
}

}  // namespace nodes
