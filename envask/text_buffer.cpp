#include "text_buffer.hpp"

void truncateText(char* buffer, int32_t length) { (void)buffer; (void)length; }
void deleteText(char* buffer, int32_t start, int32_t count) { (void)buffer; (void)start; (void)count; }
void insertText(const char* source, char* target, int32_t index) { (void)source; (void)target; (void)index; }
