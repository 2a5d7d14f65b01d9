/*
 * Runs the whole program through CTesmarinApp and returns its exit code.
 */
#include "app/tesmarinapp.h"

int main(int argc, char** argv)
{
    tesmarin::app::CTesmarinApp application;
    return application.run(argc, argv);
}
