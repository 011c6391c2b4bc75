// The firmware's interrupt handlers, as start-up's vector table names them.
#pragma once

extern "C" void timer0_irq_handler();
extern "C" void uart0_irq_handler();
