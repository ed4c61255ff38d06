#pragma once
// Result codes of the comm module. Values pass through the layers as plain
// integers, mixed with device status bytes and pipe results, so no enum class.

enum MMEResult : int {
    MME_OK = 0,
    MME_FAIL = 1,
    MME_NO_MEMORY = 2,
    MME_BAD_ARGUMENT = 3,
    MME_MORE = 4,
    MME_READ_FAILED = 5,
    MME_PIB_WRITE_FAILED = 6,
    MME_FW_WRITE_FAILED = 7,
    MME_SESSION_FAILED = 8,
    MME_COMMIT_FAILED = 9,
    MME_WRONG_CONFIRM = 10,
    MME_EMPTY_PASSWORD = 11,
    MME_BAD_PASSWORD = 12,
    MME_IMAGE_INVALID = 23,
    MME_BAD_FRAME = 24,
    MME_TIMEOUT = 25,
    MME_UNKNOWN_NIC = 27,
    MME_SEND_FAILED = 28,
    MME_IMAGE_CHIP_MISMATCH = 52,
    MME_INIT_FAILED = -1,
    MME_OUT_OF_RANGE = -2,
    MME_NOT_SUPPORTED = -3,
};

// Steps of a firmware or parameter-block transfer, as the builders see them.
enum MMEOperation : int {
    MME_OP_START_ALL = 3,
    MME_OP_WRITE_PIB = 4,
    MME_OP_WRITE_FIRMWARE = 5,
    MME_OP_COMMIT = 6,
    MME_OP_START_PIB = 7,
    MME_OP_READ_PIB = 8,
    MME_OP_COMMIT_PIB = 10,
};
