// The bridge between an OS/2 program and the stand-in's DOSCALLS.
//
// A program calls a system function with the system calling convention:
// the arguments pushed from right to left, the caller removing them, the
// result in EAX, EBX, ESI, EDI and EBP kept, the direction flag clear.
// Each export has an entry point of 16 bytes in os2_exports, which puts
// the export's index in EAX and jumps to os2_bridge.  The bridge leaves
// the program's stack (which OS/2's own code would not use either) for one
// of the host's, 16-byte aligned as this machine's C code expects, calls
// os2_dispatch with the index and the address of the program's arguments,
// and returns to the program with the result in EAX and ECX and EDX
// holding nothing, so that a program relying on more than the convention
// promises fails here as it would on OS/2.
#include "exports.h"

#include "os2/doscalls.h"

#if !defined(__i386__)
#error "os2_host is 32-bit x86 code: build it with -m32"
#endif

extern "C" {

// The host's stack for the system calls.
alignas(16) unsigned char os2_call_stack[256 * 1024];

// The entry points, and where the program's entry returns.
extern const unsigned char os2_exports[];
extern const unsigned char os2_entry_return[];

uint32_t ZOREK_SYSTEM_CALL os2_dispatch(uint32_t index, const uint32_t* args);

// Where enter() jumps, read from memory so that no register has to hold it.
uint32_t os2_entry_point;
}

namespace {

using namespace os2;

template <typename T>
T pointer(uint32_t value) {
    return reinterpret_cast<T>(static_cast<uintptr_t>(value));
}

struct export_entry {
    uint32_t ordinal;
    uint32_t (*call)(const uint32_t* a);
};

// DOSCALLS as ZOREK.EXE imports it, by ordinal.  DosExit is the second:
// os2_entry_return calls its entry point.
const export_entry exports[] = {
    {224,
     [](const uint32_t* a) -> uint32_t {
         return DosQueryHType(a[0], pointer<ULONG*>(a[1]), pointer<ULONG*>(a[2]));
     }},
    {234,
     [](const uint32_t* a) -> uint32_t {
         DosExit(a[0], a[1]);
         return 0;
     }},
    {254, [](const uint32_t* a) -> uint32_t { return DosResetBuffer(a[0]); }},
    {256,
     [](const uint32_t* a) -> uint32_t {
         return DosSetFilePtr(a[0], static_cast<LONG>(a[1]), a[2], pointer<ULONG*>(a[3]));
     }},
    {257, [](const uint32_t* a) -> uint32_t { return DosClose(a[0]); }},
    {273,
     [](const uint32_t* a) -> uint32_t {
         return DosOpen(pointer<const char*>(a[0]), pointer<HFILE*>(a[1]), pointer<ULONG*>(a[2]),
                        a[3], a[4], a[5], a[6], pointer<void*>(a[7]));
     }},
    {281,
     [](const uint32_t* a) -> uint32_t {
         return DosRead(a[0], pointer<void*>(a[1]), a[2], pointer<ULONG*>(a[3]));
     }},
    {282,
     [](const uint32_t* a) -> uint32_t {
         return DosWrite(a[0], pointer<const void*>(a[1]), a[2], pointer<ULONG*>(a[3]));
     }},
    {380,
     [](const uint32_t* a) -> uint32_t { return DosEnterMustComplete(pointer<ULONG*>(a[0])); }},
    {381, [](const uint32_t* a) -> uint32_t { return DosExitMustComplete(pointer<ULONG*>(a[0])); }},
    {428,
     [](const uint32_t* a) -> uint32_t {
         return DosSetFileLocks(a[0], pointer<const FILELOCK*>(a[1]),
                                pointer<const FILELOCK*>(a[2]), a[3], a[4]);
     }},
};
const uint32_t export_count = sizeof exports / sizeof exports[0];

}  // namespace

// clang-format off
#define ZOREK_EXPORT_ENTRY(index) \
    "    .balign 16\n"            \
    "    movl $" #index ", %eax\n" \
    "    jmp os2_bridge\n"
// clang-format on

asm("    .text\n"
    "    .balign 16\n"
    "    .globl os2_exports\n"
    "os2_exports:\n"  //
    ZOREK_EXPORT_ENTRY(0) ZOREK_EXPORT_ENTRY(1) ZOREK_EXPORT_ENTRY(2) ZOREK_EXPORT_ENTRY(3)
        ZOREK_EXPORT_ENTRY(4) ZOREK_EXPORT_ENTRY(5) ZOREK_EXPORT_ENTRY(6) ZOREK_EXPORT_ENTRY(7)
            ZOREK_EXPORT_ENTRY(8) ZOREK_EXPORT_ENTRY(9) ZOREK_EXPORT_ENTRY(10)
    "    .balign 16\n"
    "os2_bridge:\n"
    "    pushl %ebp\n"
    "    movl %esp, %ebp\n"  // the program's return address at 4(%ebp), its arguments above
    "    pushl %ebx\n"
    "    pushl %esi\n"
    "    pushl %edi\n"
    "    leal 8(%ebp), %ecx\n"
    "    movl $os2_call_stack + 256 * 1024 - 8, %esp\n"
    "    pushl %ecx\n"
    "    pushl %eax\n"
    "    cld\n"
    "    call os2_dispatch\n"
    "    leal -12(%ebp), %esp\n"
    "    popl %edi\n"
    "    popl %esi\n"
    "    popl %ebx\n"
    "    popl %ebp\n"
    "    movl $0xdeadbeef, %ecx\n"
    "    movl %ecx, %edx\n"
    "    ret\n"
    "    .balign 16\n"
    "    .globl os2_entry_return\n"
    "os2_entry_return:\n"
    "    pushl %eax\n"
    "    pushl $1\n"  // EXIT_PROCESS
    "    call os2_exports + 16\n"
    "    hlt\n"
    "    .previous\n");

static_assert(export_count == 11, "one entry point in os2_exports each");

extern "C" uint32_t os2_dispatch(uint32_t index, const uint32_t* args) {
    return exports[index].call(args);
}

namespace os2_host {

uint32_t export_address(uint32_t ordinal) {
    for (uint32_t i = 0; i < export_count; ++i)
        if (exports[i].ordinal == ordinal)
            return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(os2_exports)) + 16 * i;
    return 0;
}

uint32_t entry_return_address() {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(os2_entry_return));
}

void enter(uint32_t eip, uint32_t esp) {
    os2_entry_point = eip;
    asm volatile(
        "movl %0, %%esp\n"
        "movl $0xdeadbeef, %%eax\n"
        "movl %%eax, %%ebx\n"
        "movl %%eax, %%ecx\n"
        "movl %%eax, %%edx\n"
        "movl %%eax, %%esi\n"
        "movl %%eax, %%edi\n"
        "movl %%eax, %%ebp\n"
        "cld\n"
        "jmp *os2_entry_point\n"
        :
        : "m"(esp)
        : "memory");
    __builtin_unreachable();
}

}  // namespace os2_host
