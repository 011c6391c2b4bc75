/* The firmware's memory, for both boards: the nRF51822's 256 KB of flash and
 * 16 KB of RAM, which the nRF52833's 512 KB and 128 KB hold too. */

MEMORY
{
    flash (rx) : ORIGIN = 0x00000000, LENGTH = 256K
    ram (rwx)  : ORIGIN = 0x20000000, LENGTH = 16K
}
