// Table tbDio, where every digital driver keeps its device rows: Dio (the
// raw word) and D01 to D32 (channels 1 to 32), after the common columns.
#ifndef VEK_SMDIOTABLE_H
#define VEK_SMDIOTABLE_H

extern const char* const kDioCols[];
extern const int kDioNCols;

// Value columns Dio, D01 .. D(n-1): the first n of kDioCols.
#define DIO_COLS(n) kDioCols, kDioNCols, kDioCols, (n)

#endif
