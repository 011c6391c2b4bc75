/* The firmware's memory, for both boards: the nRF51822's 256 KB of flash and
 * 16 KB of RAM, which the nRF52833's 512 KB and 128 KB hold too. The top 8 KB
 * of the 256 are what the board keeps through a power cut (kept.cpp): two of
 * the nRF52833's 4 KB pages, or the first two of the nRF51822's eight 1 KB
 * ones. The image never reaches them. */

MEMORY
{
    flash (rx) : ORIGIN = 0x00000000, LENGTH = 248K
    kept (r)   : ORIGIN = 0x0003E000, LENGTH = 8K
    ram (rwx)  : ORIGIN = 0x20000000, LENGTH = 16K
}
