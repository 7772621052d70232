// The board's GPIO input device, behind a seam: drivers open its path and
// make each transfer through here, so tests and the fuzz target read a
// plain file instead and never touch the real device.
//
// A transfer is a 4-byte buffer of two 16-bit words in the platform's byte
// order: word 0 the group command, word 1 cleared; one read of 4 bytes on
// the open device fills word 1 with the group's input bits (0 active).
//
// The file emulation (SMGpioFileRead) holds one word per group at offset
// 2 x its index in SM_GPIO_GROUPS, in the platform's byte order, like the
// digital-I/O state file holds its bytes: a 4-byte file FE FF FF 00 on a
// little-endian board answers 0xFFFE to group 18 and 0x00FF to group 17.
#ifndef VEK_SMGPIO_H
#define VEK_SMGPIO_H

#define SM_GPIO_DEVICE "/dev/gpio"
#define SM_GPIO_INPUTS_LOW 18   // inputs 1 to 16
#define SM_GPIO_INPUTS_HIGH 17  // inputs 17 to 24, in bits 0-7
// The groups in the order of the emulation file's words.
#define SM_GPIO_GROUPS {SM_GPIO_INPUTS_LOW, SM_GPIO_INPUTS_HIGH}

// One read on fd of len bytes into buf; the bytes read, or -1.
typedef int (*PFN_SMGpioRead)(int fd, unsigned char* buf, int len);

// The device path the drivers open read-only.
const char* SMGpioPath();
// Replaces the path and the read; NULL restores the real one of each.
void SMSetGpio(const char* path, PFN_SMGpioRead read);

// The file emulation's read: the word of the group that buf's word 0 names,
// read from fd at the group's offset into word 1. 4 when buf is whole, else
// fewer (a short file), -1 for a group the file does not hold.
int SMGpioFileRead(int fd, unsigned char* buf, int len);

// One transfer of group on fd: true with *bits the answer word when the
// read returned all 4 bytes.
bool SMGpioTransfer(int fd, unsigned short group, unsigned short* bits);

#endif
