// Keeps the port library non-empty until its first services land; removed then.
namespace sim {
int placeholderPort = 0;
}
