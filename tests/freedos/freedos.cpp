// The FreeDOS batch runner: each boot gets a data disk of its own (drive
// C:) holding the launcher, the programs, every job's folders and job file
// and the batch RUN.BAT, which the boot floppy's AUTOEXEC.BAT calls between
// loading SHARE and powering off.  A job that runs on a write-protected disk
// has its folders on a floppy of their own, drive B:, attached read-only.
//
// On drive C: job n (three digits, counted within its boot) has
//   \Jn\W    its current folder (the files' keys "a/b"); \Jn its parent ("../a")
//   \R\n\J  the launcher's job file
//   \R\n\O  standard output; \R\n\E standard error; \R\n\S the status (and
//            the unlock line); \R\n\B the BREAK state after the run;
//            \R\n\C the launcher's notes of the program's calls, if asked
// (a folder for each job: with all of them in one folder of hundreds of
// files, a boot of many jobs took twice as long).  The batch writes "~[Jn"
// on the console before the run and "~]Jn" and the ERRORLEVEL after it: the
// console is COM1 (CTTY AUX), read here as it comes, so that the watch sees
// each job begin and end, and a typed line's standard error, which FreeCOM
// cannot redirect, is what lies between.
#include "freedos.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "process.h"

namespace fs = std::filesystem;
using dos_batch::job;
using dos_batch::result;

namespace {

using steady = std::chrono::steady_clock;

// AUTOEXEC.BAT ends every boot with POWEROFF.COM 100: qemu's isa-debug-exit
// device makes that status 2 * 100 + 1, which no failure of qemu's gives.
constexpr int powered_off = 201;

std::string printable(const std::string& bytes) {
    std::string s;
    for (char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (c == '\n') {
            s += "\\n";
        } else if (c >= 0x20 && c < 0x7f) {
            s += static_cast<char>(c);
        } else {
            const char* hex = "0123456789abcdef";
            s += std::string("\\x") + hex[c >> 4] + hex[c & 15];
        }
    }
    return s;
}

std::string decimal(double v) {
    char text[32];
    snprintf(text, sizeof text, "%g", v);
    return text;
}

std::string last_of(const std::string& text, size_t n) {
    return text.size() <= n ? text : "..." + text.substr(text.size() - n);
}

std::optional<std::string> slurp(const fs::path& p) { return dos_batch::read_file(p.string()); }
void spit(const fs::path& p, const std::string& bytes) { dos_batch::write_file(p.string(), bytes); }

// A key of a job's files as a path under the job's folder \Jn: "W/" and
// the key, or the key's rest for "../"; empty if it is none DOS can hold.
std::string key_path(const std::string& key) {
    std::string rest = key, path = "W";
    if (rest.rfind("../", 0) == 0) {
        rest = rest.substr(3);
        path = "";
    }
    size_t at = 0;
    while (at <= rest.size()) {
        size_t end = rest.find('/', at);
        if (end == std::string::npos) end = rest.size();
        const std::string part = rest.substr(at, end - at);
        if (!harness::dos_name(part) || (path.empty() && part == "W")) return "";
        path += (path.empty() ? "" : "/") + part;
        at = end + 1;
    }
    // DOS takes paths of at most 64 characters: C:\Jnnn\ and the rest.
    return 8 + path.size() <= 64 ? path : "";
}

// A DOS path on drive C: as a path under the disk's top, or "".
std::string drive_c_path(const std::string& dos) {
    if (dos.size() < 4 || dos.size() > 64 || dos.compare(0, 3, "C:\\") != 0) return "";
    std::string path;
    size_t at = 3;
    while (at <= dos.size()) {
        size_t end = dos.find('\\', at);
        if (end == std::string::npos) end = dos.size();
        const std::string part = dos.substr(at, end - at);
        if (!harness::dos_name(part)) return "";
        path += (path.empty() ? "" : "/") + part;
        at = end + 1;
    }
    return path;
}

bool one_line(const std::string& s) { return s.find_first_of("\r\n") == std::string::npos; }

// A program of the bed (qemu, mcopy) as it is started: standard input
// from /dev/null, its errors appended to err_path, an environment of its
// own.
process::setup tool_setup(const std::vector<std::string>& args, const std::string& err_path,
                          const std::string& home) {
    process::setup s;
    s.argv = args;
    s.env = {"PATH=/usr/bin:/bin", "HOME=" + home, "LC_ALL=C",
             // mtools: no long names, no check of the disk's geometry, no
             // user settings.
             "MTOOLS_NO_VFAT=1", "MTOOLS_SKIP_CHECK=1", "MTOOLSRC=/dev/null"};
    s.in = process::null();
    s.err = process::append_to(err_path);
    return s;
}

// Runs a short tool (mcopy) to its end: "" or what went wrong.
std::string run_tool(const std::vector<std::string>& args, const fs::path& dir) {
    const std::string log = (dir / "tool.log").string();
    fs::remove(log);
    process::setup s = tool_setup(args, log, dir.string());
    s.out = process::append_to(log);
    process::ending e;
    try {
        process::child c = process::start(s);
        e = process::wait(c);
    } catch (const std::runtime_error& x) {
        return "cannot start " + args[0] + ": " + x.what();
    }
    if (e.status == 0) return "";
    if (!e.problem.empty()) return "cannot start " + args[0] + ": " + e.problem;
    return args[0] + " failed: " + printable(slurp(log).value_or(""));
}

// The top entries of a folder, for a tool that copies each with what is in it.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> e;
    for (const auto& d : fs::directory_iterator(dir)) e.push_back(d.path().string());
    std::sort(e.begin(), e.end());
    return e;
}

struct boot {
    std::vector<size_t> jobs;  // indices into the jobs given
    // Each job's folder on its disk, Jn of the job or of the one before.
    std::vector<std::string> folder;
    bool floppy_b = false;  // its job's folders on a write-protected drive B:
    std::unique_ptr<harness::scratch_dir> dir;
    process::child qemu;  // its standard output, the console, is qemu.out
    int console_fd = -1;
    steady::time_point started, heard;
    boot_record record;
    bool running = false;
};

// The batch of a boot, and its files on the staging folders of C: and B:.
std::string stage(boot& b, const std::vector<job>& jobs, const bed& where) {
    const fs::path c = fs::path(b.dir->path()) / "c", floppy = fs::path(b.dir->path()) / "b";
    fs::create_directories(c / "R");
    fs::create_directories(c / "BIN");
    fs::copy_file(where.errto, c / "ERRTO.COM");
    fs::copy_file(where.break_state, c / "BIN" / "BRKSTATE.COM");
    for (const auto& [dos, host] : where.programs) {
        const std::string path = drive_c_path(dos);
        if (path.empty()) return "program path " + dos + " is not on drive C: in 8.3 names";
        fs::create_directories((c / path).parent_path());
        fs::copy_file(host, c / path, fs::copy_options::overwrite_existing);
    }

    std::string batch = "@ECHO OFF\r\n";
    b.folder.assign(b.jobs.size(), "");
    for (size_t k = 0; k < b.jobs.size(); ++k) {
        const job& j = jobs[b.jobs[k]];
        const std::string n = dos_batch::three_digits(k);
        // A run in the folder of the job before is in the same boot, next.
        b.folder[k] = j.in_previous_folder ? b.folder[k - 1] : "J" + n;
        const fs::path top = (j.write_protected ? floppy : c) / b.folder[k];
        fs::create_directories(top / "W");
        for (const auto& [key, bytes] : j.files) spit(top / key_path(key), bytes);

        fs::create_directories(c / "R" / n);
        if (!j.typed) {
            std::string file =
                (j.merged ? "=" : "C:\\R\\" + n + "\\E") + "\r\nC:\\R\\" + n + "\\S\r\n";
            if (j.cmdline) file += "+CMDLINE=" + *j.cmdline + "\r\n";
            if (j.lock)
                file += "+LOCK " + std::to_string(j.lock->offset) + " " +
                        std::to_string(j.lock->length) + " " + j.lock->file + "\r\n";
            if (j.dots) file += "+DOTS\r\n";
            if (j.calls) file += "+CALLS C:\\R\\" + n + "\\C\r\n";
            spit(c / "R" / n / "J", file + j.program + "\r\n" + j.tail);
        }

        if (j.write_protected) batch += "B:\r\n";
        batch += "CD \\" + b.folder[k] + "\\W\r\n";
        if (j.break_before)
            batch += std::string("C:\\BIN\\BRKSTATE.COM ") + (*j.break_before ? "ON" : "OFF") +
                     " >NUL\r\n";
        batch += "ECHO ~[J" + n + "\r\n";
        if (!j.typed)
            batch += "C:\\ERRTO.COM >C:\\R\\" + n + "\\O C:\\R\\" + n + "\\J\r\n";
        else
            batch += (j.merged ? "" : ">C:\\R\\" + n + "\\O ") + j.program + j.tail + "\r\n";
        batch += "ECHO ~]J" + n + " %ERRORLEVEL%\r\n";
        // BREAK back to the boot's OFF (FDCONFIG.SYS), so that no job sees
        // another's.
        if (j.break_before)
            batch +=
                "C:\\BIN\\BRKSTATE.COM >C:\\R\\" + n + "\\B\r\nC:\\BIN\\BRKSTATE.COM OFF >NUL\r\n";
        if (j.write_protected) batch += "C:\r\n";
    }
    spit(c / "RUN.BAT", batch);

    const fs::path disk = fs::path(b.dir->path()) / "C.IMG";
    fs::copy_file(where.disk, disk);
    fs::permissions(disk, fs::perms::owner_read | fs::perms::owner_write);
    std::vector<std::string> copy = {where.mcopy, "-s", "-Q", "-i", disk.string() + "@@1M"};
    for (const std::string& e : entries(c)) copy.push_back(e);
    copy.push_back("::/");
    if (std::string e = run_tool(copy, b.dir->path()); !e.empty()) return e;
    if (b.floppy_b) {
        const fs::path image = fs::path(b.dir->path()) / "B.IMG";
        fs::copy_file(where.floppy_b, image);
        fs::permissions(image, fs::perms::owner_read | fs::perms::owner_write);
        copy = {where.mcopy, "-s", "-Q", "-i", image.string()};
        for (const std::string& e : entries(floppy)) copy.push_back(e);
        copy.push_back("::/");
        if (std::string e = run_tool(copy, b.dir->path()); !e.empty()) return e;
    }
    return "";
}

// The hard disk is a virtio one, which the BIOS (SeaBIOS) gives DOS as
// drive 80h.  Not IDE: with many boots at once, now and then the BIOS's
// wait for an IDE read that qemu has not completed runs into its 32-second
// time-out ("Timeout at await_ide" on its debug port) while DOS starts.
std::string launch(boot& b, const bed& where) {
    const fs::path dir = b.dir->path();
    std::vector<std::string> args = {where.qemu};
    for (const char* a : {"-accel", "tcg", "-m", "16", "-display", "none", "-monitor", "none",
                          "-no-reboot", "-nic", "none", "-boot", "a", "-serial", "stdio", "-device",
                          "isa-debug-exit,iobase=0xf4,iosize=0x04"})
        args.push_back(a);
    // qemu's option lists take a comma in a value doubled.
    const auto drive = [&args](const std::string& what, const std::string& file) {
        std::string escaped;
        for (char c : file) escaped += c == ',' ? std::string(",,") : std::string(1, c);
        args.push_back("-drive");
        args.push_back(what + ",format=raw,file=" + escaped);
    };
    drive("if=floppy,index=0,readonly=on", where.floppy);
    drive("if=virtio,index=0", (dir / "C.IMG").string());
    if (b.floppy_b) drive("if=floppy,index=1,readonly=on", (dir / "B.IMG").string());
    process::setup s = tool_setup(args, (dir / "qemu.log").string(), dir.string());
    s.out = process::piped();
    b.started = b.heard = steady::now();
    try {
        b.qemu = process::start(s);
    } catch (const std::runtime_error& e) {
        return "cannot start " + where.qemu + ": " + e.what();
    }
    b.console_fd = b.qemu.out;
    b.running = true;
    return "";
}

// The console text of job n between its markers, and its ERRORLEVEL; false
// if the job did not end.
bool between_markers(const std::string& console, const std::string& n, std::string& text,
                     int& level) {
    const std::string begin = "~[J" + n + "\r\n", end = "~]J" + n + " ";
    const size_t b = console.find(begin);
    if (b == std::string::npos) return false;
    const size_t e = console.find(end, b + begin.size());
    if (e == std::string::npos) return false;
    const size_t eol = console.find("\r\n", e);
    if (eol == std::string::npos) return false;
    text = console.substr(b + begin.size(), e - b - begin.size());
    const std::string digits = console.substr(e + end.size(), eol - e - end.size());
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return false;
    level = std::stoi(digits);
    return true;
}

// The files of a job's folders as copied out of the disk, by their keys.

// Reads the results of a boot that has ended: its disks copied out.
std::string collect(boot& b, const std::vector<job>& jobs, const bed& where,
                    std::vector<result>& results) {
    const fs::path dir = b.dir->path(), out = dir / "out";
    fs::create_directories(out / "c");
    std::vector<std::string> copy = {
        where.mcopy, "-s", "-n", "-i", (dir / "C.IMG").string() + "@@1M", "::/R"};
    for (size_t k = 0; k < b.jobs.size(); ++k)
        if (!jobs[b.jobs[k]].write_protected && !jobs[b.jobs[k]].in_previous_folder)
            copy.push_back("::/" + b.folder[k]);
    copy.push_back((out / "c").string());
    if (std::string e = run_tool(copy, dir); !e.empty()) return e;
    if (b.floppy_b) {
        fs::create_directories(out / "b");
        copy = {where.mcopy, "-s", "-n", "-i", (dir / "B.IMG").string()};
        for (size_t k = 0; k < b.jobs.size(); ++k)
            if (jobs[b.jobs[k]].write_protected && !jobs[b.jobs[k]].in_previous_folder)
                copy.push_back("::/" + b.folder[k]);
        copy.push_back((out / "b").string());
        if (std::string e = run_tool(copy, dir); !e.empty()) return e;
    }

    const fs::path r = out / "c" / "R";
    for (size_t k = 0; k < b.jobs.size(); ++k) {
        const job& j = jobs[b.jobs[k]];
        const std::string n = dos_batch::three_digits(k);
        std::string console;
        int level = -1;
        if (!between_markers(b.record.console, n, console, level)) continue;
        result& res = results[b.jobs[k]];
        // A folder that two runs share is read after both.
        res.files =
            dos_batch::files_of((out / (j.write_protected ? "b" : "c") / b.folder[k]).string());
        res.break_after = slurp(r / n / "B").value_or("");
        if (j.typed) {
            res.status = level;
            if (j.merged) {
                res.out = console;
            } else {
                res.out = slurp(r / n / "O").value_or("");
                res.err = console;
            }
            continue;
        }
        res.out = slurp(r / n / "O").value_or("");
        if (!j.merged) res.err = slurp(r / n / "E").value_or("");
        if (j.calls) res.calls = slurp(r / n / "C").value_or("");
        // The status in decimal; with a lock held, a line end and the unlock line.
        const std::string s = slurp(r / n / "S").value_or("");
        const size_t eol = s.find("\r\n");
        const std::string first = s.substr(0, eol);
        if (!first.empty() && first.size() <= 3 &&
            first.find_first_not_of("0123456789") == std::string::npos)
            res.status = std::stoi(first);
        if (eol != std::string::npos) {
            res.unlock = s.substr(eol + 2);
            if (res.unlock.size() >= 2 && res.unlock.compare(res.unlock.size() - 2, 2, "\r\n") == 0)
                res.unlock.resize(res.unlock.size() - 2);
        }
        b.record.notes[k] = console;
    }
    return "";
}

std::string jobs_named(const std::vector<size_t>& jobs) {
    std::string s = jobs.size() == 1 ? "job " : "jobs ";
    for (size_t k = 0; k < jobs.size(); ++k) s += (k ? ", " : "") + std::to_string(jobs[k]);
    return s;
}

// The job of a boot that began and did not end, as the console shows it.
std::string stuck_in(const boot& b, const std::vector<job>& jobs) {
    for (size_t k = b.jobs.size(); k-- > 0;) {
        const std::string n = dos_batch::three_digits(k);
        if (b.record.console.find("~[J" + n + "\r\n") == std::string::npos) continue;
        std::string text;
        int level;
        if (between_markers(b.record.console, n, text, level)) break;
        const job& j = jobs[b.jobs[k]];
        return ", in job " + std::to_string(b.jobs[k]) + " (" + printable(j.program + j.tail) + ")";
    }
    return "";
}

}  // namespace

// What a job asks that this bed cannot do, or "".
std::string freedos_job_problem(const job& j) {
    if (j.program.empty() || !one_line(j.program)) return "no program path";
    for (const auto& [key, bytes] : j.files)
        if (key_path(key).empty())
            return "file " + printable(key) + " is no 8.3 DOS path in capitals";
    if (j.cmdline && !one_line(*j.cmdline)) return "CMDLINE holds a line end";
    if (j.lock && (j.lock->file.empty() || !one_line(j.lock->file))) return "no file to lock";
    if (j.typed) {
        if (!one_line(j.tail)) return "a typed line holds a line end";
        if (j.cmdline) return "a typed line gets CMDLINE from the shell, not from the job";
        if (j.lock || j.dots || j.calls)
            return "a typed line has no launcher to hold a lock, fill memory or note calls";
    }
    return "";
}

std::string run_in_freedos(const std::vector<job>& jobs, std::vector<result>& results,
                           const bed& where, std::vector<boot_record>* boots) {
    results.assign(jobs.size(), result());
    if (boots) boots->clear();
    if (!where.missing.empty()) return "the FreeDOS test bed is missing: " + where.missing;
    for (size_t k = 0; k < jobs.size(); ++k)
        if (std::string p = freedos_job_problem(jobs[k]); !p.empty())
            return "job " + std::to_string(k) + ": " + p;

    // A job and the runs after it in its folder go together, into one boot.
    std::vector<std::vector<size_t>> chains;
    for (size_t k = 0; k < jobs.size(); ++k) {
        if (!jobs[k].in_previous_folder) {
            chains.push_back({k});
            continue;
        }
        if (k == 0) return "job 0: there is no job before whose folder it could run in";
        if (!jobs[k].files.empty())
            return "job " + std::to_string(k) + ": a run in the folder before brings no files";
        if (jobs[k].write_protected != jobs[k - 1].write_protected)
            return "job " + std::to_string(k) + ": on another disk than the job before";
        chains.back().push_back(k);
    }
    const auto own = [&jobs](const std::vector<size_t>& chain) {
        for (size_t k : chain)
            if (jobs[k].own_boot || jobs[k].write_protected) return true;
        return false;
    };

    // The boots of their own first: they are the ones that may hang, and
    // the others run meanwhile.
    std::vector<boot> plan;
    size_t shared = 0;
    for (const std::vector<size_t>& chain : chains) {
        if (!own(chain)) {
            shared += chain.size();
            continue;
        }
        plan.emplace_back();
        plan.back().jobs = chain;
        plan.back().floppy_b = jobs[chain.front()].write_protected;
    }
    unsigned parallel = where.parallel;
    if (parallel == 0) parallel = std::min(8u, std::max(1u, std::thread::hardware_concurrency()));
    size_t per_boot = where.jobs_per_boot;
    if (per_boot == 0)
        per_boot = std::min<size_t>(40, std::max<size_t>(1, (shared + parallel - 1) / parallel));
    per_boot = std::min<size_t>(per_boot, 999);  // three digits name a job in its boot
    const size_t own_boots = plan.size();
    for (const std::vector<size_t>& chain : chains) {
        if (own(chain)) continue;
        if (plan.size() == own_boots || plan.back().jobs.size() + chain.size() > per_boot)
            plan.emplace_back();
        plan.back().jobs.insert(plan.back().jobs.end(), chain.begin(), chain.end());
    }

    const auto seconds = [](steady::duration d) {
        return std::chrono::duration<double>(d).count();
    };

    size_t next = 0, running = 0;
    while (next < plan.size() || running > 0) {
        while (running < parallel && next < plan.size()) {
            boot& b = plan[next++];
            b.record.jobs = b.jobs;
            b.record.notes.assign(b.jobs.size(), "");
            b.dir = std::make_unique<harness::scratch_dir>();
            try {
                b.record.problem = stage(b, jobs, where);
            } catch (const fs::filesystem_error& e) {
                b.record.problem = e.what();
            }
            if (b.record.problem.empty()) b.record.problem = launch(b, where);
            if (!b.record.problem.empty()) {
                b.record.problem = "boot of " + jobs_named(b.jobs) + ": " + b.record.problem;
                b.dir.reset();
                continue;
            }
            ++running;
        }

        std::vector<pollfd> fds;
        std::vector<boot*> polled;
        for (boot& b : plan)
            if (b.running) {
                fds.push_back({b.console_fd, POLLIN, 0});
                polled.push_back(&b);
            }
        poll(fds.data(), fds.size(), 100);
        const steady::time_point now = steady::now();
        for (size_t i = 0; i < fds.size(); ++i) {
            boot& b = *polled[i];
            bool ended = false;
            if (fds[i].revents != 0) {
                char buffer[4096];
                const ssize_t n = read(b.console_fd, buffer, sizeof buffer);
                if (n > 0) {
                    b.record.console.append(buffer, static_cast<size_t>(n));
                    b.record.longest_quiet =
                        std::max(b.record.longest_quiet, seconds(now - b.heard));
                    b.heard = now;
                } else {
                    ended = true;  // qemu has closed the console: it is ending
                }
            }
            const bool quiet = seconds(now - b.heard) > where.quiet_seconds;
            const bool too_long = seconds(now - b.started) > where.boot_seconds;
            if (!ended && !quiet && !too_long) continue;
            if (!ended) {
                kill(b.qemu.pid, SIGKILL);
                b.record.hung = true;
            }
            const process::ending qemu = process::wait(b.qemu);
            close(b.console_fd);
            b.running = false;
            --running;
            b.record.seconds = seconds(steady::now() - b.started);
            if (qemu.signal == 0) b.record.qemu_status = qemu.status;

            std::string problem;
            const auto add = [&problem](const std::string& p) {
                if (!p.empty()) problem += (problem.empty() ? "" : "; ") + p;
            };
            const std::string name = "boot of " + jobs_named(b.jobs);
            if (!qemu.problem.empty()) {
                add(name + ": " + qemu.problem);
            } else if (b.record.hung) {
                add(name + " hung" + stuck_in(b, jobs) + ": " +
                    (quiet ? "its console was silent for " + decimal(where.quiet_seconds)
                           : "it ran for " + decimal(where.boot_seconds)) +
                    " s; the console ended: " + printable(last_of(b.record.console, 160)));
            } else if (b.record.qemu_status != powered_off) {
                add(name + " ended without powering off (qemu status " +
                    std::to_string(b.record.qemu_status) + ": " +
                    printable(last_of(slurp(b.dir->file("qemu.log")).value_or(""), 300)) +
                    "); the console ended: " + printable(last_of(b.record.console, 160)));
            }
            if (b.record.console.find("SHARE installed.") == std::string::npos)
                add(name + ": SHARE did not say it was installed");
            try {
                add(collect(b, jobs, where, results));
            } catch (const fs::filesystem_error& e) {
                add(name + ": " + e.what());
            }
            b.record.problem = problem;
            b.dir.reset();
        }
    }

    std::string problems;
    const auto add = [&problems](const std::string& p) {
        problems += (problems.empty() ? "" : "; ") + p;
    };
    for (boot& b : plan) {
        if (!b.record.problem.empty()) add(b.record.problem);
        for (size_t k = 0; k < b.jobs.size(); ++k)
            if (!b.record.notes[k].empty())
                add("job " + std::to_string(b.jobs[k]) +
                    " wrote on the console: " + printable(b.record.notes[k]));
        if (boots) boots->push_back(std::move(b.record));
    }
    return problems;
}
