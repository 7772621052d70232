// Modbus RTU request frames beyond CBufHelper's: the vendor write frames of
// several devices carry their data right after the count, without the byte
// count that function 15 and 16 frames have.
#ifndef VEK_MODBUSFRAMES_H
#define VEK_MODBUSFRAMES_H

// addr, fc, reg and count big-endian, nData bytes of data as they are, CRC
// low byte first. The frame length (nData + 8), or 0 when it does not fit
// size bytes or data is missing.
int MbCmdUncounted(unsigned char* buf, int size, unsigned char addr, unsigned char fc,
                   unsigned short reg, unsigned short count, const unsigned char* data,
                   int nData);

#endif
