// Until the Windows program is built, it ends at once.
int main() {
    return 1;
}
