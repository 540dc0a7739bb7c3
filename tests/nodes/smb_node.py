"""An SMB node: a DOS, OS/2 or Windows node as the file server sees it.

It reaches the files through the server with SMB2/3 (python3-impacket),
opens a file deny-none for reading and writing, and locks, reads, writes and
unlocks ranges of it as zorek does on its own system.  One connection for
the life of the process; it takes one command a line on standard input and
answers one line on standard output:

  open NAME            ok, or the status (STATUS_...) the server answered
  lock OFFSET LENGTH   exclusive, failing at once: ok or STATUS_LOCK_NOT_GRANTED
  unlock OFFSET LENGTH
  read OFFSET LENGTH   ok HEX, or the status
  write OFFSET HEX
  flush
  close
  tag NAME OFFSET AREA the caller's record at OFFSET, as zorek tags an area:
                       open, lock (again after a refused lock, as a menu
                       asks the caller to try again), read, append the
                       entry, write, flush, unlock, close: "tagged TRIES",
                       "already", or what stopped it

usage: smb_node.py SERVER PORT USER PASSWORD_FILE SHARE
(the password on the first line of PASSWORD_FILE, not on the command line)
"""

import binascii
import random
import sys
import time

from impacket import nt_errors
from impacket import smb3
from impacket import smb3structs as s3
from impacket.smbconnection import SMBConnection, SessionError

# What a refused request raises: from the connection's calls, or from the
# SMB2/3 layer beneath them, which the lock goes to directly.
REFUSED = (SessionError, smb3.SessionError)

RECORD = 386
LIST_AT, LIST_SIZE = 38, 348
TRYING = 60  # seconds a node goes on trying to lock


def status_of(error):
    # The connection's errors and the SMB2/3 layer's name the call apart.
    if hasattr(error, "getErrorCode"):
        return error.getErrorCode()
    return error.get_error_code()


def status_name(error):
    code = status_of(error)
    return nt_errors.ERROR_MESSAGES.get(code, ("0x%08X" % code,))[0]


class Node:
    def __init__(self, server, port, user, password, share):
        self.conn = SMBConnection(server, server, sess_port=port, preferredDialect=s3.SMB2_DIALECT_30)
        self.conn.login(user, password)
        self.tree = self.conn.connectTree(share)
        self.smb = self.conn.getSMBServer()
        self.fid = None

    def open(self, name):
        self.fid = self.smb.create(
            self.tree, name,
            desiredAccess=s3.FILE_READ_DATA | s3.FILE_WRITE_DATA,
            shareMode=s3.FILE_SHARE_READ | s3.FILE_SHARE_WRITE | s3.FILE_SHARE_DELETE,
            creationOptions=s3.FILE_NON_DIRECTORY_FILE,
            creationDisposition=s3.FILE_OPEN,
            fileAttributes=0)

    # impacket's own lock() builds its request from str under Python 3; the
    # request is made here from its structures instead.
    def _lock(self, offset, length, flags):
        element = s3.SMB2_LOCK_ELEMENT()
        element["Offset"], element["Length"], element["Flags"] = offset, length, flags
        request = s3.SMB2Lock()
        request["FileID"] = self.fid
        request["LockCount"] = 1
        request["LockSequence"] = 0
        request["Locks"] = element.getData()
        packet = self.smb.SMB_PACKET()
        packet["Command"] = s3.SMB2_LOCK
        packet["TreeID"] = self.tree
        packet["Data"] = request
        answer = self.smb.recvSMB(self.smb.sendSMB(packet))
        answer.isValidAnswer(nt_errors.STATUS_SUCCESS)  # raises with the status otherwise

    def lock(self, offset, length):
        self._lock(offset, length, s3.SMB2_LOCKFLAG_EXCLUSIVE_LOCK | s3.SMB2_LOCKFLAG_FAIL_IMMEDIATELY)

    def unlock(self, offset, length):
        self._lock(offset, length, s3.SMB2_LOCKFLAG_UNLOCK)

    def read(self, offset, length):
        return self.smb.read(self.tree, self.fid, offset, length)

    def write(self, offset, data):
        self.smb.write(self.tree, self.fid, data, offset, len(data))

    def flush(self):
        self.smb.flush(self.tree, self.fid)

    def close(self):
        if self.fid is not None:
            self.smb.close(self.tree, self.fid)
        self.fid = None

    def tag(self, name, offset, area):
        entry = b"\x01" + area.upper().encode()
        self.open(name)
        try:
            tries = 1
            until = time.monotonic() + TRYING
            while True:
                try:
                    self.lock(offset, RECORD)
                    break
                except REFUSED as e:
                    if status_of(e) != nt_errors.STATUS_LOCK_NOT_GRANTED or time.monotonic() > until:
                        raise
                    tries += 1
                    time.sleep(random.uniform(0.002, 0.02))
            try:
                record = bytearray(self.read(offset, RECORD))
                if len(record) != RECORD:
                    return "short read %d" % len(record)
                areas = bytes(record[LIST_AT:LIST_AT + LIST_SIZE])
                used = areas.index(b"\0")
                if (areas[:used] + b"\x01").find(entry + b"\x01") >= 0:
                    return "already"
                if used + len(entry) + 1 > LIST_SIZE:
                    return "no room"
                record[LIST_AT + used:LIST_AT + used + len(entry) + 1] = entry + b"\0"
                self.write(offset, bytes(record))
                self.flush()
            finally:
                self.unlock(offset, RECORD)
            return "tagged %d" % tries
        finally:
            self.close()


def answer(node, words):
    verb, args = words[0], words[1:]
    if verb == "open":
        node.open(args[0])
    elif verb == "lock":
        node.lock(int(args[0]), int(args[1]))
    elif verb == "unlock":
        node.unlock(int(args[0]), int(args[1]))
    elif verb == "read":
        return "ok " + binascii.hexlify(node.read(int(args[0]), int(args[1]))).decode()
    elif verb == "write":
        node.write(int(args[0]), binascii.unhexlify(args[1]))
    elif verb == "flush":
        node.flush()
    elif verb == "close":
        node.close()
    elif verb == "tag":
        return node.tag(args[0], int(args[1]), args[2])
    else:
        return "what is %s?" % verb
    return "ok"


def main():
    server, port, user, password_file, share = sys.argv[1:6]
    with open(password_file) as f:
        password = f.readline().strip()
    node = Node(server, int(port), user, password, share)
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            reply = answer(node, words)
        except REFUSED as e:
            reply = status_name(e)
        print(reply, flush=True)


if __name__ == "__main__":
    main()
