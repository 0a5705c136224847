#pragma once

// The column types of the client grid (the numbers the settings store).
namespace ColumnTypes {
enum : int {
    Write = 0,
    Config = 1,
    Private = 2,
    IP = 3,
    Client = 4,
    Reserved = 5,
    Version = 6,
    TimeSaved = 7,
    MoneySaved = 8,
    Status = 9,
    LastConnected = 10,
    ClientKey = 11,
    Count = 12,
};

// The write, configuration and private-folder columns: check boxes, fixed
// at positions 0 to 2.
constexpr bool isRight(int type)
{
    return type >= Write && type <= Private;
}
} // namespace ColumnTypes
