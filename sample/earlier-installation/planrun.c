/* Stands in for the sibling product's PLANRUN.EXE: only its version resource matters. */
int main(void)
{
    return 0;
}
