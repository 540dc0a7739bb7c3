// BBS nodes on several machines: real file servers (GlusterFS, Samba) that a
// test starts in namespaces of its own, the client machines that reach them,
// and the nodes that run there: zorek on a client's mount or on the server,
// and SMB nodes, standing for DOS, OS/2 and Windows nodes whose redirector
// reaches the files through Samba.
//
// A bed is the script tests/nodes/bed run as the first process of a PID,
// network and mount namespace (unshare): every daemon, every mount and every
// client machine lives in them, every file in a folder of the build tree,
// and all of it ends with that process, which ends when this process closes
// its standard input or dies (even by SIGKILL, at ctest's timeout).
#ifndef ZOREK_TESTS_NODES_BED_H
#define ZOREK_TESTS_NODES_BED_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "harness.h"
#include "process.h"

namespace nodes {

enum class servers { gluster_one, gluster_replica, samba };
const char* name_of(servers s);

// What a bed is set up with: the GlusterFS volume's options ("name=value")
// and the clients' mount options, or lines of smb.conf.
struct settings {
    std::vector<std::string> volume, mount, samba;
};

// The settings the tests use, which keep the record coherent between the
// nodes (tests/nodes/README.md: what was measured without each); the
// variables ZOREK_NODES_VOLUME, ZOREK_NODES_MOUNT and ZOREK_NODES_SAMBA, when
// set, replace them (blanks between settings; "," for a blank inside a Samba
// line), so that other settings can be measured with the same tests.
settings coherent(servers s);

// Why no bed can start here (not root, no /dev/fuse, no namespaces, a server
// not installed), or "".
std::string missing(servers s);

// The zorek the nodes run: the native build, or the program named by
// ZOREK_NODES_ZOREK (a build of one's own, to measure it).
std::string zorek_path();

class bed {
  public:
    bed(servers s, const settings& how);
    ~bed();
    bed(const bed&) = delete;
    bed& operator=(const bed&) = delete;

    servers kind() const { return kind_; }
    double setup_seconds() const { return setup_seconds_; }

    // Where the nodes find the files: client machine n's mount of the volume
    // (1 to 3), or, on Samba, the folder it shares (0): the path within the
    // bed, and the same folder as this process reaches it.
    std::string inside(int client) const;
    std::string outside(int client) const;
    // Where Samba's bed keeps the password it made for its SMB user.
    std::string password_file() const { return dir_ + "/smb-password"; }
    // The copies the servers keep: each brick's folder, or the shared folder.
    std::vector<std::string> stores() const;

    // The words that run a program in the bed, in the folder where client n
    // finds the files: on the servers' machine (n = 0) or on client n.
    std::vector<std::string> on(int client) const;
    // zorek as a node on client n (0: on the servers' machine, in the
    // shared folder).
    harness::program zorek(int client) const;

    // The script's verbs within the bed: "link N up|down", "brick stop|cont".
    void tell(const std::vector<std::string>& words) const;

  private:
    servers kind_;
    std::string dir_;
    process::child unshare_;  // its standard input: the bed lives until it ends
    pid_t init_ = -1;
    double setup_seconds_ = 0;
};

// An SMB node on a client machine: tests/nodes/smb_node.py, connected to
// the bed's smbd, one command a line (its comment lists them).
class smb_node {
  public:
    smb_node(const bed& b, int client);
    ~smb_node();
    smb_node(const smb_node&) = delete;
    smb_node& operator=(const smb_node&) = delete;
    // One command and its one-line answer.
    std::string ask(const std::string& line);

  private:
    process::child node_;
    std::string pending_;
    harness::side_file err_;
};

}  // namespace nodes

#endif
