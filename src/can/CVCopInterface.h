#pragma once
// The CAN board library's functions, imported by name from cancomm.dll (standard-call,
// undecorated exports). Native tests link the simulator's static library instead.
#include <cstdint>

// No dllimport: the option links the import library's thunks, and the native and Wine unit
// tests link the simulator statically, from the same declarations.
#if defined(_WIN32)
#define CV_STDCALL __stdcall
#else
#define CV_STDCALL
#endif
#define CV_API

constexpr int16_t CV_CAN_OK = 0;
// The library's largest SDO transfer; the option's buffers hold 256 bytes.
constexpr int COP_k_MAX_SDO_SIZE = 240;

extern "C" {
CV_API int16_t CV_STDCALL CV_InitBoard(uint16_t* board, uint16_t, uint16_t, uint8_t, uint8_t);
CV_API int16_t CV_STDCALL CV_InitInterface(uint16_t board, uint8_t bitTimingTable,
                                           uint8_t bitTimingIndex);
CV_API int16_t CV_STDCALL CV_AddNode(uint16_t board, uint8_t node, uint16_t nodeType,
                                     uint16_t profile, uint16_t guardTime, uint16_t lifeTimeFactor);
CV_API int16_t CV_STDCALL CV_SearchNode(uint16_t board, uint8_t node);
CV_API int16_t CV_STDCALL CV_SetOperational(uint16_t board, uint8_t node);
CV_API int16_t CV_STDCALL CV_ReadSDO(uint16_t board, uint8_t node, uint8_t sdoNum, uint16_t index,
                                     uint16_t subIndex, uint16_t* length, uint8_t* data,
                                     uint8_t* errorCode4);
CV_API int16_t CV_STDCALL CV_WriteSDO(uint16_t board, int32_t node, uint8_t sdoNum, uint16_t index,
                                      uint16_t subIndex, uint16_t length, uint8_t* data,
                                      uint8_t* errorCode4);
CV_API void CV_STDCALL CV_ReleaseBoard(uint16_t board);
}
