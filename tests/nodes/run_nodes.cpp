// BBS nodes on several machines, through real file servers (tests/nodes/
// README.md): a GlusterFS volume of one brick or a replica of two, mounted
// by two or three client machines, each a network namespace of its own;
// Samba sharing the BBS folder to SMB nodes, beside zorek run on the server
// in that folder.  Each test brings up a bed of its own (bed.h) and holds:
//   Held: another machine holds the caller's record; zorek says "Unable to
//     lock MTAG.BBS" with status 2 and leaves the file as it was, and tags
//     once the other has let go.
//   Seen: while zorek holds the record (its write held back by strace),
//     another machine's lock on it is refused, and an SMB node's read and
//     write into it too.
//   Crowd: sixteen nodes at once on one caller's record, across the
//     machines, each tagging an area of its own and trying again after
//     "Unable to lock"; every area reported tagged is there afterwards, on
//     every server's copy, and no other byte of the file changed.
//     ZOREK_NODES_ROUNDS sets the rounds (40 by default: 640 tags, which
//     a fault that loses one tag in 60 gets past once in some 50,000).
//   Stopped: the servers stop answering (the bricks stopped, the client's
//     link down) while zorek holds the record; it ends with status 2 and a
//     message, and the record on the servers is whole.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bed.h"
#include "cases.h"
#include "harness.h"

namespace {

using harness::banner;
using harness::E;
using nodes::bed;
using nodes::servers;
using nodes::smb_node;

const int record_size = 386;

// The tag file's users: the caller among others, at record caller_at.
struct tag_files {
    std::string tags, user;
    int64_t offset;  // of the caller's record
};

tag_files make_files(int users, int caller_at, const std::string& caller_areas) {
    std::vector<std::pair<std::string, std::string>> v;
    for (int k = 0; k < users; ++k)
        v.push_back(k == caller_at ? std::make_pair(harness::caller, caller_areas)
                                   : std::make_pair("User " + std::to_string(k),
                                                    E("FILES") + E("U" + std::to_string(k))));
    return {harness::tag_file(v),
            harness::user_record(harness::caller, static_cast<uint16_t>(caller_at)),
            static_cast<int64_t>(caller_at) * record_size};
}

void put(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> get(const std::string& path) {
    if (access(path.c_str(), F_OK) != 0) return std::nullopt;
    return harness::slurp(path);
}

// The file as each server keeps it.
std::vector<std::optional<std::string>> stored(const bed& b, const std::string& name) {
    std::vector<std::optional<std::string>> v;
    for (const auto& store : b.stores()) v.push_back(get(store + "/" + name));
    return v;
}

// How a file differs from what it should be, in a line: its size, or the
// first record that differs and that record's areas.
std::string difference(const std::optional<std::string>& got, const std::string& want) {
    if (!got) return "not there";
    if (got->size() != want.size())
        return std::to_string(got->size()) + " bytes, not " + std::to_string(want.size());
    size_t at = 0;
    while (at < want.size() && (*got)[at] == want[at]) ++at;
    if (at == want.size()) return "";
    const size_t record = at / record_size;
    std::string areas, wanted;
    for (const auto& a : harness::entries(got->substr(record * record_size, record_size)))
        areas += " " + a;
    for (const auto& a : harness::entries(want.substr(record * record_size, record_size)))
        wanted += " " + a;
    return "record " + std::to_string(record) + " differs from byte " + std::to_string(at) +
           " on: its areas" + areas + ", not" + wanted;
}

// Every server's copy is the file given.
void expect_stored(const bed& b, const std::string& name, const std::string& want) {
    for (const auto& store : b.stores())
        EXPECT_EQ(difference(get(store + "/" + name), want), "") << store << "/" << name;
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string h;
    for (unsigned char c : bytes) {
        h += digits[c >> 4];
        h += digits[c & 15];
    }
    return h;
}

// Where zorek runs as a node: on client 1's mount of the volume, or, on
// Samba, on the server in the folder it shares.
int zorek_client(servers s) { return s == servers::samba ? 0 : 1; }

void skip_unless_possible(servers s) {
    const std::string why = nodes::missing(s);
    if (!why.empty()) GTEST_SKIP() << why;
}

// --- Held: another machine holds the caller's record ------------------------

servers servers_named(const std::string& name) {
    for (servers s : {servers::gluster_one, servers::gluster_replica, servers::samba})
        if (name == nodes::name_of(s)) return s;
    throw std::runtime_error("no file servers " + name);
}

// The files a server keeps in the folder of the nodes: the top level of a
// brick or of the shared folder, GlusterFS's own .glusterfs left out.
harness::files kept_in(const std::string& store) {
    harness::files f;
    for (const auto& e : std::filesystem::directory_iterator(store))
        if (e.is_regular_file() && e.path().filename().string()[0] != '.')
            f[e.path().filename().string()] = harness::slurp(e.path().string());
    return f;
}

// The runs of a case on file servers (test_case::servers), on a bed of its
// own: the case's files put where the nodes find them; another machine as
// the holder (the other GlusterFS client's lock of the range, or an SMB
// node's, which must still hold it when the run is done); zorek run on its
// node; and the files afterwards as the servers keep them, every copy the
// same.  The holder lets go before a second run.
void skip_without(servers s) {
    const std::string why = nodes::missing(s);
    if (!why.empty()) GTEST_SKIP() << why;
}

std::vector<harness::finished> run_on_servers(const harness::program&,
                                              const harness::test_case& c) {
    const servers s = servers_named(c.servers);
    skip_without(s);
    if (testing::Test::IsSkipped()) return {};
    bed b(s, nodes::coherent(s));
    const int here = zorek_client(s);
    for (const auto& [name, bytes] : c.before) put(b.outside(here) + "/" + name, bytes);
    const std::string range =
        c.lock ? std::to_string(c.lock->offset) + " " + std::to_string(c.lock->length) : "";
    std::optional<harness::lock_holder> other_client;
    std::optional<smb_node> node;
    if (c.lock && s == servers::samba) {
        node.emplace(b, 1);
        if (node->ask("open " + c.lock->file) != "ok" || node->ask("lock " + range) != "ok")
            throw std::runtime_error("the SMB node could not take its lock");
    } else if (c.lock) {
        other_client.emplace(b.outside(2) + "/" + c.lock->file, c.lock->offset, c.lock->length);
    }
    const auto run_once = [&]() {
        harness::finished f;
        f.o = harness::run(b.zorek(here), b.outside(here), c.args);
        const std::vector<std::string> stores = b.stores();
        f.after = kept_in(stores.front());
        for (const std::string& store : stores)
            if (kept_in(store) != f.after) f.problem = "the servers' copies are not alike";
        return f;
    };
    std::vector<harness::finished> runs = {run_once()};
    if (node) {
        // The run left the SMB node's lock as it was: it can let go of it.
        if (node->ask("unlock " + range) != "ok" || node->ask("close") != "ok")
            runs.front().problem = "the SMB node's lock was not there after the run";
        node.reset();
    }
    other_client.reset();
    if (c.again) runs.push_back(run_once());
    return runs;
}

const bool on_servers = (harness::register_server_runner(run_on_servers), true);

// A row: on these servers another machine holds [offset, offset + length)
// of the tag file (the caller's record is 386 to 771): zorek on its node is
// refused the lock and changes nothing; once the other lets go, it tags.
harness::test_case held_on(const char* title, servers s, int64_t offset, int64_t length) {
    harness::test_case c;
    c.title = title;
    c.args = {"/mlocal"};
    c.before = {{"MTAG.BBS", harness::three_users(E("FILES"))},
                {"LASTUSER.BBS", harness::user_record(harness::caller, 1)}};
    c.servers = nodes::name_of(s);
    c.lock = harness::held_lock{"MTAG.BBS", offset, length, harness::holder::other_machine};
    c.lock->released_before_again = true;
    c.want = harness::refused("Unable to lock MTAG.BBS");
    c.again =
        harness::tagged_now("LOCAL", {{"MTAG.BBS", harness::three_users(E("FILES") + E("LOCAL"))}});
    return c;
}

const std::vector<harness::test_case>& held_rows() {
    static const std::vector<harness::test_case> all = {
        held_on("replica_other_client_holds_record", servers::gluster_replica, 386, 386),
        held_on("replica_other_client_holds_last_byte", servers::gluster_replica, 771, 1),
        held_on("samba_smb_node_holds_record", servers::samba, 386, 386),
        held_on("samba_smb_node_holds_first_byte", servers::samba, 386, 1),
    };
    return all;
}

ZOREK_TABLE(Nodes, Held, held_rows);

// --- Seen: zorek's hold, from another machine -------------------------------

// zorek under strace, its first write (the caller's record: standard output
// waits in its buffer until the end) held back by hold_ms, and the moment it
// is held: the record locked and read.
struct held_run {
    harness::running r;
    harness::side_file log;
};

bool wait_for_hold(const std::string& log) {
    for (int k = 0; k < 2000; ++k) {
        const std::string l = harness::slurp(log);
        const size_t lock = l.find("F_WRLCK");
        if (lock != std::string::npos && l.find(", 386) = 386", lock) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

void start_held(held_run& h, const bed& b, int client, int hold_ms,
                const std::vector<std::string>& args) {
    harness::launch how;
    how.prefix = {harness::find_on_path("strace"),
                  "-f",
                  "-qq",
                  "-o",
                  h.log.path,
                  "-e",
                  "trace=fcntl,read,write,fdatasync,fsync,close",
                  "-e",
                  "inject=write:delay_enter=" + std::to_string(hold_ms * 1000) + ":when=1"};
    h.r = harness::start(b.zorek(client), b.outside(client), args, how);
}

struct seen_case {
    const char* title;
    servers s;
};
void PrintTo(const seen_case& c, std::ostream* os) { *os << c.title; }

const seen_case seen_cases[] = {
    {"replica_other_client", servers::gluster_replica},
    {"one_brick_other_client", servers::gluster_one},
    {"samba_smb_node", servers::samba},
};

class Seen : public testing::TestWithParam<seen_case> {};

// A lock of the record through the other client: refused; and who holds it.
void other_client_sees_the_hold(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    struct flock fl = {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    fl.l_start = 386;
    fl.l_len = 386;
    errno = 0;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), -1);
    EXPECT_TRUE(errno == EAGAIN || errno == EACCES) << strerror(errno);
    fl.l_start = 771;
    fl.l_len = 1;
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), -1) << "the record's last byte";
    fl.l_start = 386;
    fl.l_len = 386;
    fl.l_pid = 0;
    ASSERT_EQ(fcntl(fd, F_GETLK, &fl), 0) << strerror(errno);
    EXPECT_EQ(fl.l_type, F_WRLCK);
    // The record after it is free.
    fl.l_type = F_WRLCK;
    fl.l_start = 772;
    fl.l_len = 386;
    fl.l_pid = 0;  // as an OFD lock asks
    EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0) << strerror(errno);
    close(fd);
}

TEST_P(Seen, AnotherMachineIsRefusedTheRecordWhileZorekHoldsIt) {
    const seen_case& c = GetParam();
    skip_unless_possible(c.s);
    if (harness::find_on_path("strace").empty()) GTEST_SKIP() << "strace not found on PATH";
    bed b(c.s, nodes::coherent(c.s));
    const int here = zorek_client(c.s);
    const std::string before = harness::three_users(E("FILES"));
    const std::string after = harness::three_users(E("FILES") + E("LOCAL"));
    put(b.outside(here) + "/MTAG.BBS", before);
    put(b.outside(here) + "/LASTUSER.BBS", harness::user_record(harness::caller, 1));
    std::optional<smb_node> node;
    if (c.s == servers::samba) {
        node.emplace(b, 1);
        ASSERT_EQ(node->ask("open MTAG.BBS"), "ok");
    }
    held_run h;
    start_held(h, b, here, 3000, {"/mlocal"});
    ASSERT_TRUE(wait_for_hold(h.log.path)) << harness::slurp(h.log.path);
    const auto held_at = std::chrono::steady_clock::now();
    if (node) {
        EXPECT_EQ(node->ask("lock 386 386"), "STATUS_LOCK_NOT_GRANTED");
        EXPECT_EQ(node->ask("lock 771 1"), "STATUS_LOCK_NOT_GRANTED");
        EXPECT_EQ(node->ask("read 386 386"), "STATUS_FILE_LOCK_CONFLICT");
        EXPECT_EQ(node->ask("write 500 " + hex("XX")), "STATUS_FILE_LOCK_CONFLICT");
        // Outside the record: the next one, read and locked.
        EXPECT_EQ(node->ask("read 772 2"), "ok " + hex(before.substr(772, 2)));
        EXPECT_EQ(node->ask("lock 772 386"), "ok");
        EXPECT_EQ(node->ask("unlock 772 386"), "ok");
    } else {
        other_client_sees_the_hold(b.outside(2) + "/MTAG.BBS");
    }
    // Every look was taken while the write was still held back.
    EXPECT_LT(std::chrono::steady_clock::now() - held_at, std::chrono::milliseconds(2500));
    const harness::outcome o = harness::finish(h.r, 30);
    EXPECT_EQ(o.status, 0) << o.err << harness::slurp(h.log.path);
    EXPECT_EQ(o.out, banner + "LOCAL now tagged.\n");
    expect_stored(b, "MTAG.BBS", after);
    if (node) {
        EXPECT_EQ(node->ask("lock 386 386"), "ok");
        EXPECT_EQ(node->ask("read 386 386"), "ok " + hex(after.substr(386, 386)));
        EXPECT_EQ(node->ask("unlock 386 386"), "ok");
    } else {
        harness::lock_holder now_free(b.outside(2) + "/MTAG.BBS", 386, 386);
    }
}

std::string seen_title(const testing::TestParamInfo<seen_case>& info) { return info.param.title; }
INSTANTIATE_TEST_SUITE_P(Nodes, Seen, testing::ValuesIn(seen_cases), seen_title);

// --- Crowd: sixteen nodes at once on one caller's record ---------------------

struct crowd_case {
    const char* title;
    servers s;
    std::vector<int> zorek_on;  // a zorek node on each of these clients (0: the server)
    int smb_nodes;              // SMB nodes beside them, on clients 1, 2, 3 in turn
    int users;                  // records in the tag file; the caller's is the middle one
};
void PrintTo(const crowd_case& c, std::ostream* os) { *os << c.title; }

std::vector<int> spread(int n, std::vector<int> clients) {
    std::vector<int> v;
    for (int k = 0; k < n; ++k) v.push_back(clients[static_cast<size_t>(k) % clients.size()]);
    return v;
}

const crowd_case crowd_cases[] = {
    {"replica_two_clients", servers::gluster_replica, spread(16, {1, 2}), 0, 3},
    {"replica_three_clients_2000_users", servers::gluster_replica, spread(16, {1, 2, 3}), 0, 2000},
    {"one_brick_two_clients", servers::gluster_one, spread(16, {1, 2}), 0, 3},
    {"samba_server_and_smb_nodes", servers::samba, spread(8, {0}), 8, 3},
    {"samba_server_and_smb_nodes_2000_users", servers::samba, spread(8, {0}), 8, 2000},
};

int rounds() {
    const char* v = getenv("ZOREK_NODES_ROUNDS");
    const int n = v ? atoi(v) : 0;
    return n > 0 ? n : 40;
}

// The areas of a record's list, in order.

struct tally {
    long nodes = 0, tagged = 0, tries = 0, most_tries = 0, lost = 0, false_reports = 0,
         other_outcomes = 0, damaged = 0, copies_apart = 0;
};

// What a node of the crowd ended with, after as many tries as it took.
struct ending {
    bool tagged = false;
    int tries = 0;
    std::string what;  // the other outcome
};

// How long a node goes on trying: a crowd of sixteen on one record on a
// loaded machine can keep one of them out for seconds.
const auto most_time = std::chrono::seconds(60);

ending zorek_node(const bed& b, int client, const std::string& tags, const std::string& user,
                  const std::string& area, std::mt19937& random) {
    const std::vector<std::string> args = {"/l" + user, "/t" + tags, "/m" + area};
    const harness::program p = b.zorek(client);
    std::uniform_int_distribution<int> pause(2, 20);
    ending e;
    const auto until = std::chrono::steady_clock::now() + most_time;
    for (e.tries = 1; std::chrono::steady_clock::now() < until; ++e.tries) {
        const harness::outcome o = harness::run(p, b.outside(client), args);
        if (o.status == 2 && o.out == banner && o.err == "Unable to lock " + tags + "\n") {
            // As a menu asks the caller to try again.
            std::this_thread::sleep_for(std::chrono::milliseconds(pause(random)));
            continue;
        }
        e.tagged = o.status == 0 && o.out == banner + area + " now tagged.\n" && o.err.empty();
        if (!e.tagged)
            e.what = "status " + std::to_string(o.status) + ", out \"" + o.out + "\", err \"" +
                     o.err + "\"";
        return e;
    }
    e.what = "still locked after " + std::to_string(e.tries - 1) + " tries";
    return e;
}

void crowd_round(const crowd_case& c, bed& b, std::vector<smb_node*>& smb, int round, tally& t) {
    // Files of new names each round, which no client has seen before.
    const std::string tags = "T" + std::to_string(round) + ".BBS";
    const std::string user = "U" + std::to_string(round) + ".BBS";
    const tag_files f = make_files(c.users, c.users / 2, E("NETMAIL"));
    const int writer = zorek_client(c.s);
    put(b.outside(writer) + "/" + tags, f.tags);
    put(b.outside(writer) + "/" + user, f.user);

    const size_t n = c.zorek_on.size() + static_cast<size_t>(c.smb_nodes);
    std::vector<ending> ends(n);
    std::vector<std::string> areas;
    for (size_t k = 0; k < n; ++k) areas.push_back("AREA" + std::to_string(k));
    std::mutex m;
    std::condition_variable go;
    bool started = false;
    std::vector<std::thread> threads;
    for (size_t k = 0; k < n; ++k) {
        threads.emplace_back([&, k] {
            std::mt19937 random(static_cast<unsigned>(round * 100 + static_cast<int>(k)));
            {
                std::unique_lock<std::mutex> l(m);
                go.wait(l, [&] { return started; });
            }
            if (k < c.zorek_on.size()) {
                ends[k] = zorek_node(b, c.zorek_on[k], tags, user, areas[k], random);
            } else {
                const std::string a = smb[k - c.zorek_on.size()]->ask(
                    "tag " + tags + " " + std::to_string(f.offset) + " " + areas[k]);
                ends[k].tagged = a.rfind("tagged ", 0) == 0;
                ends[k].tries = ends[k].tagged ? atoi(a.c_str() + 7) : 0;
                if (!ends[k].tagged) ends[k].what = "SMB node: " + a;
            }
        });
    }
    {
        std::lock_guard<std::mutex> l(m);
        started = true;
    }
    go.notify_all();
    for (auto& th : threads) th.join();

    std::vector<std::string> told;
    for (size_t k = 0; k < n; ++k) {
        ++t.nodes;
        t.tries += ends[k].tries;
        t.most_tries = std::max(t.most_tries, static_cast<long>(ends[k].tries));
        if (ends[k].tagged) {
            ++t.tagged;
            told.push_back(areas[k]);
        } else {
            ++t.other_outcomes;
            ADD_FAILURE() << "round " << round << ", /m" << areas[k] << ": " << ends[k].what;
        }
    }

    const std::vector<std::optional<std::string>> copies = stored(b, tags);
    for (const auto& copy : copies)
        if (copy != copies[0]) ++t.copies_apart;
    const std::string after = copies[0].value_or("");
    if (after.size() != f.tags.size()) {
        ++t.damaged;
        ADD_FAILURE() << "round " << round << ": the tag file is " << after.size() << " bytes, not "
                      << f.tags.size();
        return;
    }
    const size_t at = static_cast<size_t>(f.offset);
    // Every byte outside the caller's record as it was.
    if (after.substr(0, at) != f.tags.substr(0, at) ||
        after.substr(at + record_size) != f.tags.substr(at + record_size))
        ++t.damaged;
    harness::crowd_count counted;
    harness::count_crowd(f.tags.substr(at, record_size), after.substr(at, record_size), told,
                         counted);
    t.lost += counted.lost;
    t.false_reports += counted.false_reports;
    t.damaged += counted.damaged;
}

class Crowd : public testing::TestWithParam<crowd_case> {};

TEST_P(Crowd, EveryAreaReportedTaggedIsThereAfterwards) {
    const crowd_case& c = GetParam();
    skip_unless_possible(c.s);
    bed b(c.s, nodes::coherent(c.s));
    std::vector<std::unique_ptr<smb_node>> nodes;
    std::vector<smb_node*> smb;
    for (int k = 0; k < c.smb_nodes; ++k) {
        nodes.push_back(std::make_unique<smb_node>(b, 1 + k % 3));
        smb.push_back(nodes.back().get());
    }
    const int n = rounds();
    tally t;
    const auto t0 = std::chrono::steady_clock::now();
    for (int r = 0; r < n && !HasFatalFailure(); ++r) crowd_round(c, b, smb, r, t);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    printf(
        "crowd, %s (%s, set up in %.1f s): %d rounds of %zu nodes in %.1f s: %ld tagged in %ld "
        "tries (at most %ld by one node), %ld lost, %ld false \"now tagged\", %ld other outcomes, "
        "%ld damaged files, %ld "
        "copies that differ\n",
        c.title, nodes::name_of(c.s), b.setup_seconds(), n,
        c.zorek_on.size() + static_cast<size_t>(c.smb_nodes), seconds, t.tagged, t.tries,
        t.most_tries, t.lost, t.false_reports, t.other_outcomes, t.damaged, t.copies_apart);
    fflush(stdout);
    EXPECT_EQ(t.nodes, static_cast<long>(n) * static_cast<long>(c.zorek_on.size() + c.smb_nodes));
    EXPECT_EQ(t.lost, 0);
    EXPECT_EQ(t.false_reports, 0);
    EXPECT_EQ(t.other_outcomes, 0);
    EXPECT_EQ(t.damaged, 0);
    EXPECT_EQ(t.copies_apart, 0);
}

std::string crowd_title(const testing::TestParamInfo<crowd_case>& info) { return info.param.title; }
INSTANTIATE_TEST_SUITE_P(Nodes, Crowd, testing::ValuesIn(crowd_cases), crowd_title);

// --- Stopped: the servers stop answering mid-run ----------------------------

enum class stop { bricks, link };

struct stopped_case {
    const char* title;
    servers s;
    stop how;
};
void PrintTo(const stopped_case& c, std::ostream* os) { *os << c.title; }

const stopped_case stopped_cases[] = {
    {"replica_both_bricks_stopped", servers::gluster_replica, stop::bricks},
    {"one_brick_stopped", servers::gluster_one, stop::bricks},
    {"replica_client_link_down", servers::gluster_replica, stop::link},
};

// How long a client waits for a server that does not answer before it
// gives up on it: the volume's network.ping-timeout, 42 s unless set.  The
// tests take ZOREK_NODES_PING_TIMEOUT, 10 s by default, so as not to wait
// so long.
int ping_timeout() {
    const char* v = getenv("ZOREK_NODES_PING_TIMEOUT");
    const int n = v ? atoi(v) : 0;
    return n > 0 ? n : 10;
}

class Stopped : public testing::TestWithParam<stopped_case> {};

TEST_P(Stopped, ZorekEndsWithStatus2AndTheRecordWhole) {
    const stopped_case& c = GetParam();
    skip_unless_possible(c.s);
    if (harness::find_on_path("strace").empty()) GTEST_SKIP() << "strace not found on PATH";
    nodes::settings how = nodes::coherent(c.s);
    how.volume.push_back("network.ping-timeout=" + std::to_string(ping_timeout()));
    bed b(c.s, how);
    const std::string before = harness::three_users(E("FILES"));
    const std::string after = harness::three_users(E("FILES") + E("LOCAL"));
    put(b.outside(1) + "/MTAG.BBS", before);
    put(b.outside(1) + "/LASTUSER.BBS", harness::user_record(harness::caller, 1));

    held_run h;
    start_held(h, b, 1, 1000, {"/mlocal"});
    ASSERT_TRUE(wait_for_hold(h.log.path)) << harness::slurp(h.log.path);
    const auto stopped_at = std::chrono::steady_clock::now();
    if (c.how == stop::bricks) {
        b.tell({"brick", "stop"});
    } else {
        b.tell({"link", "1", "down"});
    }
    const harness::outcome o = harness::finish(h.r, 10 * ping_timeout() + 60);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped_at).count();
    if (c.how == stop::bricks) {
        b.tell({"brick", "cont"});
    } else {
        b.tell({"link", "1", "up"});
    }
    std::string left;
    for (const auto& copy : stored(b, "MTAG.BBS")) {
        left += copy == before ? " old" : copy == after ? " new" : " torn";
        EXPECT_TRUE(copy == before || copy == after) << difference(copy, before);
    }
    printf(
        "%s: ping timeout %d s; zorek ended %.1f s after the stop, status %d, \"%s\"; the "
        "record on the servers:%s\n",
        c.title, ping_timeout(), seconds, o.status, o.err.substr(0, o.err.find('\n')).c_str(),
        left.c_str());
    fflush(stdout);
    EXPECT_EQ(o.status, 2) << harness::slurp(h.log.path);
    EXPECT_EQ(o.out, banner);
    EXPECT_TRUE(o.err.rfind("Unable to ", 0) == 0 && o.err.size() > 10 &&
                o.err.find('\n') == o.err.size() - 1 &&
                o.err.compare(o.err.size() - 10, 10, " MTAG.BBS\n") == 0)
        << o.err;
}

std::string stopped_title(const testing::TestParamInfo<stopped_case>& info) {
    return info.param.title;
}
INSTANTIATE_TEST_SUITE_P(Nodes, Stopped, testing::ValuesIn(stopped_cases), stopped_title);

}  // namespace
